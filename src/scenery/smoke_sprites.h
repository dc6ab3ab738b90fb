// CSmokeSprites: the dust that moving men kick up, a pool of small camera-facing sprites that
// drift, fall or rise, grow or shrink and fade with their remaining life. The battle view makes
// one per battle when it is not raining (with the texture of the map's "DUST" chunk), adds
// sprites through its dust spawner, advances the pool each model tick and draws it in its world
// pass. Sprites in use are packed at the front of the pool; a full pool overwrites a random one,
// drawn from the shared cosmetic generator. A sprite whose quad lies wholly outside the view is
// not drawn: it would colour no pixel, and the others keep their order.
#pragma once

#include "engine/decal_render.h"
#include "kernel/types.h"

class CVTexture;

constexpr u32 DUST_SPRITE_CAPACITY = 16384;
// Velocities are in 1/512 world units a tick; sizes in 1/128 world units.
constexpr float DUST_VELOCITY_SCALE = 1.0f / 512.0f;
constexpr float DUST_SIZE_SCALE = 0.0078125f;

// The battle camera's view x projection in the movie depth mode, which the blood and dust layers
// shade their depth with; the battle view's world pass copies it.
extern D3DXMATRIX gBattleViewProjection;

struct TDustSprite
{
    float x, y, z;
    s16 vx, vy, vz;
    s8 gravity;
    u8 spare;
    u16 size;
    u16 sizeFactor; // size = size x factor / 256 each tick
    u8 life;        // ticks left, and the opacity
    u8 spare2[3];
};
static_assert(sizeof(TDustSprite) == 28, "the dust sprite record");

// The grey of a world point's depth in the movie depth mode: clip z through
// gBattleViewProjection over MovieDepthValue x 255, 255 outside 0 to 255.
u32 DepthShade(float x, float y, float z);

class CSmokeSprites : public CVDecalRender
{
public:
    CSmokeSprites(const char* textureName, u32 capacity);
    ~CSmokeSprites() override;
    CSmokeSprites(const CSmokeSprites&) = delete;
    CSmokeSprites& operator=(const CSmokeSprites&) = delete;

    void AddSprite(const TDustSprite& sprite);
    void Update();
    void Render(CVDevice* device, const D3DXMATRIX* view) override;

    TDustSprite* mSprites;
    u32 mCount = 0;
    CVTexture* mTexture;
    u32 mCapacity;
    // Off, every sprite is drawn, out of view or not (the tests compare the two).
    bool mCullToView = true;
};
