// CBloodRender: the blood of wounded men. When the squad renderer draws a man it hands his
// weapon's effect points (a 96-byte blood sample, of which points A and B are read) to the squad
// manager's callback, which passes them on here while blood is shown and the UI ticked. A fresh
// wound (bit 7 of the man's render flags) sprays 10 to 25 drops and a splash from point A into
// an alpha-tested particle pool; every sample also goes to the man's hit record, whose last six
// samples draw a ribbon of blood along the A-B edges, fading down the ribbon texture's rows as
// the record ages, until five UI ticks after its last sample. One instance, gBloodRender, made
// by the squad manager and drawn in the battle's world pass and the front end's squad display.
//
// The drops draw from the shared cosmetic generator gRandomSeed; a full pool puts new drops over
// random old ones.
#pragma once

#include "engine/custom_render_voxtar.h"
#include "kernel/kernel_array.h"
#include "kernel/types.h"

class CParticleBuffer;
class CVDevice;
class CVSquad;
class CVTexture;
class IDirect3DVertexBuffer9;

constexpr u32 BLOOD_SAMPLE_POINTS = 8;
constexpr u32 BLOOD_SAMPLES = 6;
constexpr u32 BLOOD_RIBBON_QUADS = 256;
constexpr u32 BLOOD_VERTEX_SIZE = 24;
constexpr u32 BLOOD_DROP_CAPACITY = 8192;
constexpr u32 BLOOD_HIT_STEP = 32;
// A record goes when its newest sample is this many UI ticks old.
constexpr u8 BLOOD_RIBBON_TICKS = 5;
// The ribbon texture's grid of cells.
constexpr float BLOOD_CELL = 0.125f;
// Bit of CVSquad::mManFlags that marks a fresh wound; the blood clears it.
constexpr u32 SQUAD_MAN_FRESH_WOUND = 0x80;
constexpr u32 BLOOD_KEPT_FLAGS = 0x7F;

constexpr const char* BLOOD_RIBBON_TEXTURE = "DATA\\BATTLE\\TEXTURES\\BLOOD.TGA";
constexpr const char* BLOOD_DROP_PAGE = "DATA\\BATTLE\\TEXTURES\\BLOODFX.TGA";

// A man's effect points as the squad renderer hands them over: A is point 0, B point 1.
struct TBloodSample
{
    float points[BLOOD_SAMPLE_POINTS][3];
};
static_assert(sizeof(TBloodSample) == 96, "the blood sample");

struct TBloodHit
{
    CVSquad* squad;
    u32 man;
    u32 count;                           // samples held, 1 to 6
    TBloodSample samples[BLOOD_SAMPLES]; // newest first
    u8 ages[BLOOD_SAMPLES];              // UI ticks since each sample
};

class CBloodRender : public CVCustomRenderVoxtar
{
public:
    explicit CBloodRender(CVDevice* device);
    ~CBloodRender() override;
    CBloodRender(const CBloodRender&) = delete;
    CBloodRender& operator=(const CBloodRender&) = delete;

    // The squad manager's blood callback passes each drawn man's effect points here.
    void AddBlood(const float sample[BLOOD_SAMPLE_POINTS][3], CVSquad* squad, u32 man);
    void Update();
    void Render() override;

    CVDevice* mDevice;
    CVTexture* mRibbonTexture;
    IDirect3DVertexBuffer9* mVertexBuffer = nullptr;
    CParticleBuffer* mDrops;
    KernelArray<TBloodHit> mHits{0, BLOOD_HIT_STEP};

private:
    void Spray(const float* at);
    bool Lock(void** data);
    void DrawQuads(u32 quads);
    void DrawRibbons();
};

extern CBloodRender* gBloodRender;
