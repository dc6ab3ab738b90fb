// CDamageMarks: short-lived feedback floating over the field, small icons (a kill) and numbers
// (a squad's losses) that rise and fade, up to 1024 at once, moved once per UI tick and drawn as
// camera-facing quads added onto the picture, all from one texture: icons in an 8 x 8 grid of
// cells, digit glyphs in a band below them. The battle view owns the one instance. A full layer
// overwrites a random mark, drawn from the layer's own generator so that it shifts no other.
#pragma once

#include "engine/decal_render.h"
#include "kernel/types.h"

class CVTexture;

constexpr u32 MAX_DAMAGE_MARKS = 1024;
constexpr u32 DAMAGE_MARK_MAX_DIGITS = 6;
constexpr const char* DAMAGE_TEXTURE = "DATA\\GFX\\DAMAGETEXTURE.tga";
// The digit glyphs: the band of v, and each glyph's start and pitch in texels.
constexpr float DAMAGE_DIGIT_TOP = 0.625f;
constexpr float DAMAGE_DIGIT_BOTTOM = 0.75f;
constexpr float DAMAGE_DIGIT_PITCH = 20.0f;

// Colour schemes of a mark.
enum eDamageMarkKind : u8
{
    eDamageMarkGrey = 0,
    eDamageMarkYellow = 1,
    eDamageMarkMagenta = 3,
    eDamageMarkCyan = 4,
};

struct TDamageMark
{
    float x, y, z;
    float rise; // added to y each UI tick
    float size; // half size of an icon; digits are scaled from it
    u32 number; // 0 an icon; else digit count in the top byte, digits 4 bits each from the lowest
    u32 colour; // set by each update from the kind and the life
    u8 kind;
    u8 life; // UI ticks left, at most 127
    u8 spare;
    u8 iconCell; // column cell & 7, row cell >> 3
};

// The generator of the damage marks alone.
extern u32 gDecalRandomSeed;

// A number mark's field for a value of at most six digits.
u32 PackDamageNumber(u32 value);

class CDamageMarks : public CVDecalRender
{
public:
    CDamageMarks();
    ~CDamageMarks() override;
    CDamageMarks(const CDamageMarks&) = delete;
    CDamageMarks& operator=(const CDamageMarks&) = delete;

    void AddMark(const TDamageMark& mark);
    void Update();
    void Render(CVDevice* device, const D3DXMATRIX* view) override;

    TDamageMark mMarks[MAX_DAMAGE_MARKS];
    u32 mCount = 0;
    CVTexture* mTexture;
};
