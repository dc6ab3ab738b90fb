// A bundled battle on the GL adapter: a frame low behind the player's first squad shows the sky
// above the ground and the men where their squad stands; and projected shadows: one frame with
// the player's squads drawn with projected shadows on and again with them off. With shadows on
// the shadow texture holds the men's silhouettes inside a white border; with them off the next
// frame neither clears nor fills it, and the men are drawn all the same. The frames and the
// texture are saved beside the test program ("battle_shadows_on.png", "battle_shadows_off.png",
// "battle_shadow_texture.png", "battle_frame.png", "battle_frame_without_men.png") to be looked
// at. The kept trees' shadows are laid over the shadow texture texel for texel.
#include "battle_gl_fixture.h"

#include "battle/unit.h"
#include "battleview/squad_manager.h"
#include "engine/camera.h"
#include "engine/render_device.h"
#include "engine/scene.h"
#include "engine/texture.h"
#include "scenery/lighting.h"
#include "scenery/speed_tree_forest.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Small frames: the software rasteriser takes its time.
constexpr s32 FRAME_WIDTH = test::GL_FRAME_WIDTH;
constexpr s32 FRAME_HEIGHT = test::GL_FRAME_HEIGHT;
constexpr u32 CLEAR = test::GL_CLEAR;
// The shadow texture's white, read back from its 16-bit texels, and the step of their channels.
constexpr int WHITE_CHANNEL = 0xF0;
constexpr int SHADOW_CHANNEL_STEP = 0x11;
// The low view past the first squad: world units behind and above it, the tilt of the view.
constexpr float EYE_DISTANCE = 700.0f;
constexpr float EYE_HEIGHT = 70.0f;
constexpr float LOOK_DOWN = -0.04f;
constexpr float MAN_MIDDLE = 25.0f;
constexpr float DEGREES_PER_RADIAN = 57.2957795f;
// The bands of a frame looked at: the top one sky, the bottom one ground.
constexpr s32 BAND_ROWS = FRAME_HEIGHT / 10;
// How far apart the sky's and the ground's mean colours are at least, summed over the channels.
constexpr float COLOURS_APART = 60.0f;

int Channel(u32 pixel, int shift)
{
    return int((pixel >> shift) & 0xFF);
}

bool White(u32 texel)
{
    return Channel(texel, 0) >= WHITE_CHANNEL && Channel(texel, 8) >= WHITE_CHANNEL &&
           Channel(texel, 16) >= WHITE_CHANNEL;
}

// The texels of the shadow texture that are not white, on its border and inside it.
struct TTexelCount
{
    u32 border = 0;
    u32 inner = 0;
};

TTexelCount CountTexels(const std::vector<u32>& texels, u32 width)
{
    TTexelCount count;
    const u32 height = width != 0 ? u32(texels.size() / width) : 0;
    for (u32 y = 0; y < height; ++y)
    {
        for (u32 x = 0; x < width; ++x)
        {
            if (White(texels[y * width + x]))
            {
                continue;
            }
            const bool edge = x == 0 || y == 0 || x == width - 1 || y == height - 1;
            ++(edge ? count.border : count.inner);
        }
    }
    return count;
}

// Saves 0xAARRGGBB texels beside the test program as a PNG file.
bool SaveTexels(IDirect3DDevice9* d3d, const std::vector<u32>& texels, UINT width, UINT height,
                const char* png)
{
    IDirect3DSurface9* surface = nullptr;
    if (texels.size() != size_t(width) * height ||
        FAILED(d3d->CreateOffscreenPlainSurface(width, height, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM,
                                                &surface, nullptr)))
    {
        return false;
    }
    D3DLOCKED_RECT locked = {};
    bool saved = SUCCEEDED(surface->LockRect(&locked, nullptr, 0));
    if (saved)
    {
        for (UINT y = 0; y < height; ++y)
        {
            memcpy(static_cast<u8*>(locked.pBits) + size_t(y) * locked.Pitch, &texels[y * width],
                   width * sizeof(u32));
        }
        surface->UnlockRect();
        const std::string path = std::string(VANDRE_TEST_BINARY_DIR) + "/" + png;
        saved =
            SUCCEEDED(D3DXSaveSurfaceToFileA(path.c_str(), D3DXIFF_PNG, surface, nullptr, nullptr));
    }
    surface->Release();
    return saved;
}

// The mean of each channel over a band of rows, and how many of its pixels were drawn.
struct TBand
{
    float channel[3] = {};
    size_t drawn = 0;
};

TBand Band(const std::vector<u32>& pixels, s32 firstRow, s32 rows)
{
    TBand band;
    for (s32 y = firstRow; y < firstRow + rows; ++y)
    {
        for (s32 x = 0; x < FRAME_WIDTH; ++x)
        {
            const u32 pixel = pixels[size_t(y) * FRAME_WIDTH + x];
            band.drawn += (pixel & 0xFFFFFF) != (CLEAR & 0xFFFFFF) ? 1 : 0;
            for (int c = 0; c < 3; ++c)
            {
                band.channel[c] += float(Channel(pixel, 16 - 8 * c)) / float(rows * FRAME_WIDTH);
            }
        }
    }
    return band;
}

// The pixels of a frame something was drawn on.
size_t Drawn(const std::vector<u32>& pixels)
{
    size_t drawn = 0;
    for (u32 pixel : pixels)
    {
        drawn += (pixel & 0xFFFFFF) != (CLEAR & 0xFFFFFF) ? 1 : 0;
    }
    return drawn;
}

class ShadowsGLTest : public test::BattleGLTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sWorld->Opened());
        test::BattleDisplayTest::SetUp();
        LoadBattle();
        gTweaks[eTweakQuickStart] = 1;
        gSquadManager = new CSquadManager();
        for (SBattleDisplaySlot* slot : Deployed(0))
        {
            CArmySquad* armySquad = mDisplay->ArmySquadOf(slot);
            const CSquadTemplate* squadTemplate = gSideData->GetSquadTemplate(armySquad->mTemplate);
            for (u32 kind = 0; kind < eatMaxKalderAddons; ++kind)
            {
                armySquad->mAddons[kind] = u32(squadTemplate->mDefaultAddons[kind] + 1);
            }
            mDisplay->BuildSlotRender(slot, armySquad->mDecor);
        }
        LookAtFirstSquad();
        // The forest is drawn by the tree tests; on the software rasteriser it takes minutes.
        gDrawTrees = 0;
        // The fog the game's scene would give the map effect.
        mOldFog[0] = gFogStart;
        mOldFog[1] = gFogEnd;
        gFogStart = mDisplay->mBattleMap->mLighting->mFogStart;
        gFogEnd = mDisplay->mBattleMap->mLighting->mFogEnd;
    }
    void TearDown() override
    {
        gDrawShadows = 1;
        gDrawTrees = 1;
        gFogStart = mOldFog[0];
        gFogEnd = mOldFog[1];
        test::BattleDisplayTest::TearDown();
        delete gSquadManager;
        gSquadManager = nullptr;
    }

    // From behind and above the player's first squad, looking down at it.
    void LookAtFirstSquad()
    {
        const CBattleSquad* squad = Deployed(0).front()->squad;
        float centre[2] = {};
        for (u32 m = 0; m < squad->mNumUnits; ++m)
        {
            centre[0] += squad->mUnits[m].mPosition[0] / float(squad->mNumUnits);
            centre[1] += squad->mUnits[m].mPosition[1] / float(squad->mNumUnits);
        }
        const float square = float(MAP_SQUARE_SIZE);
        const D3DXVECTOR3 at(centre[0] * square,
                             mDisplay->mBattleMap->GetSquareHeight(centre[0], centre[1]),
                             -centre[1] * square);
        CVCamera* camera = mDisplay->mCamera;
        camera->mPosition = at + D3DXVECTOR3(-260.0f, 300.0f, 120.0f);
        D3DXVECTOR3 direction = at - camera->mPosition;
        D3DXVec3Normalize(&camera->mDirection, &direction);
        camera->mUp = D3DXVECTOR3(0.0f, 1.0f, 0.0f);
        mDisplay->mZoom = 0.0f;
    }

    // Low behind the player's first squad, looking past it toward the middle of the map, a
    // little below the level: the sky over the horizon, the ground below it and the men on it.
    // The middle of the squad's men is returned, in world units.
    D3DXVECTOR3 LookPastFirstSquad()
    {
        const CBattleSquad* squad = Deployed(0).front()->squad;
        float centre[2] = {};
        for (u32 m = 0; m < squad->mNumUnits; ++m)
        {
            centre[0] += squad->mUnits[m].mPosition[0] / float(squad->mNumUnits);
            centre[1] += squad->mUnits[m].mPosition[1] / float(squad->mNumUnits);
        }
        CBattleMap* map = mDisplay->mBattleMap;
        const float square = float(MAP_SQUARE_SIZE);
        const D3DXVECTOR3 at(centre[0] * square, map->GetSquareHeight(centre[0], centre[1]),
                             -centre[1] * square);
        D3DXVECTOR3 toMiddle(float(map->mWidth) * square * 0.5f - at.x, 0.0f,
                             -float(map->mHeight) * square * 0.5f - at.z);
        D3DXVec3Normalize(&toMiddle, &toMiddle);
        // The free look of a hidden HUD: the eye at the look-at point, the view turned by the
        // yaw from straight along z.
        D3DXVECTOR3 eye = at - toMiddle * EYE_DISTANCE;
        const float ground = std::max(map->GetSquareHeight(eye.x / square, -eye.z / square), at.y);
        eye.y = ground + EYE_HEIGHT;
        mDisplay->mHudOn = 0;
        mDisplay->mLookAt[0] = eye.x;
        mDisplay->mLookAt[1] = eye.y;
        mDisplay->mLookAt[2] = eye.z;
        mDisplay->mFreeLookDirection[0] = 0.0f;
        mDisplay->mFreeLookDirection[1] = LOOK_DOWN;
        mDisplay->mFreeLookDirection[2] = 1.0f;
        mDisplay->mCameraYaw = std::atan2(toMiddle.x, toMiddle.z) * DEGREES_PER_RADIAN;
        return at + D3DXVECTOR3(0.0f, MAN_MIDDLE, 0.0f);
    }

    // The shadow texture's texels, read back through the device as its render target, and
    // saved beside the test program when a name is given.
    std::vector<u32> ShadowTexels(u32* width, const char* png)
    {
        IDirect3DDevice9* d3d = sWorld->D3D();
        IDirect3DSurface9* shadow = nullptr;
        IDirect3DSurface9* target = nullptr;
        std::vector<u32> texels;
        UINT readWidth = 0;
        UINT readHeight = 0;
        if (SUCCEEDED(mDisplay->mBattleMap->mShadowMap->mTexture->GetSurfaceLevel(0, &shadow)) &&
            SUCCEEDED(d3d->GetRenderTarget(0, &target)))
        {
            d3d->SetRenderTarget(0, shadow);
            D3D9ReadRenderTarget(d3d, &texels, &readWidth, &readHeight);
            d3d->SetRenderTarget(0, target);
        }
        for (IDirect3DSurface9* surface : {shadow, target})
        {
            if (surface != nullptr)
            {
                surface->Release();
            }
        }
        *width = readWidth;
        if (png != nullptr)
        {
            EXPECT_TRUE(SaveTexels(d3d, texels, readWidth, readHeight, png));
        }
        return texels;
    }

    float mOldFog[2] = {};
};

TEST_F(ShadowsGLTest, TheMenFillTheShadowTextureOnlyWhileShadowsAreOn)
{
    ASSERT_NE(mDisplay->mBattleMap->mShadowMap, nullptr);
    gDrawShadows = 1;
    const std::vector<u32> on = Frame("battle_shadows_on.png");
    u32 width = 0;
    const std::vector<u32> silhouettes = ShadowTexels(&width, "battle_shadow_texture.png");
    ASSERT_GT(width, 2u);
    ASSERT_EQ(silhouettes.size() % width, 0u);
    const TTexelCount filled = CountTexels(silhouettes, width);
    EXPECT_EQ(filled.border, 0u) << "shadowed texels on the border";
    EXPECT_GT(filled.inner, silhouettes.size() / 1000) << "silhouettes in the shadow texture";

    // Off: the next frame neither clears nor fills the texture, and the men are still drawn.
    mDisplay->ClearShadowTexture();
    gDrawShadows = 0;
    const std::vector<u32> off = Frame("battle_shadows_off.png");
    const TTexelCount left = CountTexels(ShadowTexels(&width, nullptr), width);
    EXPECT_EQ(left.inner + left.border, 0u);
    EXPECT_GT(Drawn(on), on.size() / 20);
    EXPECT_GT(Drawn(off), off.size() / 20);
}
} // namespace

namespace
{
// Sky over ground, and the men standing where their squad is: what the player sees of a battle.
TEST_F(ShadowsGLTest, TheFrameShowsTheSkyAboveTheGroundAndTheMenWhereTheirSquadStands)
{
    const D3DXVECTOR3 men = LookPastFirstSquad();
    const std::vector<u32> withMen = Frame("battle_frame.png");
    const POINT squad = OnScreen(men);
    ASSERT_GT(squad.x, 0);
    ASSERT_LT(squad.x, FRAME_WIDTH);
    ASSERT_GT(squad.y, FRAME_HEIGHT / 2);
    ASSERT_LT(squad.y, FRAME_HEIGHT);
    gDrawMen = 0;
    const std::vector<u32> withoutMen = Frame("battle_frame_without_men.png");
    gDrawMen = 1;
    ASSERT_EQ(withMen.size(), size_t(FRAME_WIDTH) * FRAME_HEIGHT);
    ASSERT_EQ(withoutMen.size(), withMen.size());

    const TBand sky = Band(withoutMen, 0, BAND_ROWS);
    const TBand ground = Band(withoutMen, FRAME_HEIGHT - BAND_ROWS, BAND_ROWS);
    const size_t bandPixels = size_t(BAND_ROWS) * FRAME_WIDTH;
    EXPECT_EQ(sky.drawn, bandPixels) << "the sky fills the top";
    EXPECT_EQ(ground.drawn, bandPixels) << "the ground fills the bottom";
    // A blue sky over a ground of another colour.
    EXPECT_GT(sky.channel[2], sky.channel[0]);
    float apart = 0.0f;
    for (int c = 0; c < 3; ++c)
    {
        apart += std::abs(sky.channel[c] - ground.channel[c]);
    }
    EXPECT_GT(apart, COLOURS_APART);

    // The men change the frame around their squad's place, and never the sky.
    size_t near = 0;
    size_t inSky = 0;
    for (s32 y = 0; y < FRAME_HEIGHT; ++y)
    {
        for (s32 x = 0; x < FRAME_WIDTH; ++x)
        {
            const size_t i = size_t(y) * FRAME_WIDTH + x;
            if ((withMen[i] & 0xFFFFFF) == (withoutMen[i] & 0xFFFFFF))
            {
                continue;
            }
            near +=
                std::abs(x - squad.x) < FRAME_WIDTH / 4 && std::abs(y - squad.y) < FRAME_HEIGHT / 4
                    ? 1
                    : 0;
            inSky += y < BAND_ROWS ? 1 : 0;
        }
    }
    EXPECT_GT(near, withMen.size() / 200) << "men drawn at their squad";
    EXPECT_EQ(inSky, 0u) << "men drawn in the sky";
}
// The kept trees' shadows are laid over the shadow texture texel for texel: a texel a tree covers
// (alpha above 0) takes the tree's colour as a tree drawn there gives it, the others keep what
// the squads drew, and nothing outside the part the view reads is laid.
TEST_F(ShadowsGLTest, TheKeptTreesShadowsAreLaidOverTexelForTexel)
{
    CVTexture* shadow = mDisplay->mBattleMap->mShadowMap;
    ASSERT_NE(shadow, nullptr);
    const LONG w = LONG(shadow->mWidth);
    const LONG h = LONG(shadow->mHeight);
    IDirect3DDevice9* d3d = sWorld->D3D();
    IDirect3DSurface9* cache = mDisplay->TreeShadowCacheSurface(u32(w), u32(h));
    ASSERT_NE(cache, nullptr);
    IDirect3DSurface9* target = nullptr;
    ASSERT_EQ(shadow->mTexture->GetSurfaceLevel(0, &target), D3D_OK);
    constexpr D3DCOLOR TREE = 0x80405868;
    constexpr D3DCOLOR SQUAD = 0xFF202428;
    const RECT tree{w / 4, h / 4, w / 2, h / 2};
    const RECT squad{w / 8, h / 8, w * 3 / 8, h * 3 / 8};
    const RECT reference{0, h - 4, 4, h};
    d3d->ColorFill(cache, nullptr, 0x00FFFFFF);
    d3d->ColorFill(cache, &tree, TREE);
    d3d->ColorFill(target, nullptr, 0xFFFFFFFF);
    d3d->ColorFill(target, &squad, SQUAD);
    d3d->ColorFill(target, &reference, TREE | 0xFF000000);
    cache->Release();
    // The view reads the left part of the tree's texels only.
    const RECT read{0, 0, w * 3 / 8, h};
    IDirect3DSurface9* previous = nullptr;
    d3d->GetRenderTarget(0, &previous);
    d3d->SetRenderTarget(0, target);
    d3d->BeginScene();
    mDisplay->LayTreeShadows(&read);
    d3d->EndScene();
    d3d->SetRenderTarget(0, previous);
    previous->Release();
    target->Release();
    u32 width = 0;
    const std::vector<u32> texels = ShadowTexels(&width, nullptr);
    ASSERT_EQ(width, u32(w));
    const auto at = [&](LONG x, LONG y) { return texels[size_t(y) * width + size_t(x)]; };
    const u32 treeTexel = at(1, h - 2);
    const u32 squadTexel = at(w / 8 + 1, h / 8 + 1);
    const u32 white = at(w - 2, 1);
    EXPECT_NE(treeTexel, white);
    EXPECT_NE(squadTexel, white);
    EXPECT_EQ(at(w / 4, h / 4), treeTexel) << "a tree's first texel over a squad's";
    EXPECT_EQ(at(w * 3 / 8 - 1, h / 2 - 1), treeTexel) << "the last tree texel read";
    EXPECT_EQ(at(w * 3 / 8, h / 4 + 1), white) << "a tree texel the view does not read";
    EXPECT_EQ(at(w / 4 - 1, h / 4), squadTexel) << "a squad's texel beside the tree's";
    EXPECT_EQ(at(w / 4 + 1, h / 2), white) << "below the tree";
}

// A tree shadow pass whose view differs from the last pass's draws straight into the shadow
// texture, and leaves it as the kept shadows laid over would: a pass fills the kept texture
// (the first one), a moved one draws into the shadow texture, and both give the same texels.
TEST_F(ShadowsGLTest, AMovedViewDrawsTheTreesShadowsStraightWithTheSameTexels)
{
    CVTexture* shadow = mDisplay->mBattleMap->mShadowMap;
    ASSERT_NE(shadow, nullptr);
    const LONG w = LONG(shadow->mWidth);
    const LONG h = LONG(shadow->mHeight);
    IDirect3DDevice9* d3d = sWorld->D3D();
    // A frame places the camera and the shadow camera.
    Frame();
    IDirect3DSurface9* target = nullptr;
    ASSERT_EQ(shadow->mTexture->GetSurfaceLevel(0, &target), D3D_OK);
    constexpr D3DCOLOR TREE = 0x80405868;
    constexpr D3DCOLOR SQUAD = 0xFF202428;
    d3d->BeginScene();
    // The tree's texels lie inside the part the view reads, where both ways draw.
    RECT read{0, 0, w, h};
    if (!mDisplay->ShadowReadRect(u32(w), u32(h), &read))
    {
        read = RECT{0, 0, w, h};
    }
    const LONG rw = read.right - read.left;
    const LONG rh = read.bottom - read.top;
    ASSERT_GT(rw, 8);
    ASSERT_GT(rh, 8);
    const RECT tree{read.left + rw / 4, read.top + rh / 4, read.left + rw * 3 / 4,
                    read.top + rh * 3 / 4};
    const RECT squad{read.left + rw / 8, read.top + rh / 8, read.left + rw / 2,
                     read.top + rh / 2};
    // One pass as the forest runs it, with a tree's texels filled into the bound target.
    const auto pass = [&](bool* direct)
    {
        d3d->ColorFill(target, nullptr, 0xFFFFFFFF);
        d3d->ColorFill(target, &squad, SQUAD);
        EXPECT_TRUE(mDisplay->BeginTreeShadowPass());
        IDirect3DSurface9* bound = nullptr;
        d3d->GetRenderTarget(0, &bound);
        *direct = bound == target;
        d3d->ColorFill(bound, &tree, TREE);
        bound->Release();
        mDisplay->EndTreeShadowPass();
        u32 width = 0;
        std::vector<u32> texels = ShadowTexels(&width, nullptr);
        EXPECT_EQ(width, u32(w));
        return texels;
    };
    // As after a load: no pass has run.
    mDisplay->mTreeShadowKeyHeld = false;
    mDisplay->mTreeShadowCacheValid = false;
    bool direct = true;
    const std::vector<u32> kept = pass(&direct);
    EXPECT_FALSE(direct) << "the first pass drew straight into the shadow texture";
    EXPECT_TRUE(mDisplay->mTreeShadowCacheValid);
    // The view moves: the key of the last pass no longer holds.
    mDisplay->mTreeShadowKey.cullCount += 1;
    const std::vector<u32> straight = pass(&direct);
    EXPECT_TRUE(direct) << "the moved view's pass drew into the kept texture";
    EXPECT_FALSE(mDisplay->mTreeShadowCacheValid);
    d3d->EndScene();
    target->Release();
    ASSERT_EQ(kept.size(), straight.size());
    ASSERT_FALSE(kept.empty());
    size_t differ = 0;
    for (size_t i = 0; i < kept.size(); ++i)
    {
        differ += kept[i] != straight[i] ? 1 : 0;
    }
    EXPECT_EQ(differ, 0u) << "of " << kept.size() << " texels";
    const auto at = [&](LONG x, LONG y) { return straight[size_t(y) * size_t(w) + size_t(x)]; };
    const u32 treeTexel = at(tree.left, tree.top);
    const u32 squadTexel = at(squad.left, squad.top);
    EXPECT_NE(treeTexel, squadTexel) << "no tree over the squad";
    EXPECT_NE(squadTexel, at(w - 2, h - 2)) << "no squad";
    EXPECT_EQ(at(tree.right - 1, tree.bottom - 1), treeTexel);
}

// Without the squad effect every shadow copy, the bodies' and the attachments', is drawn by the
// fixed-function pipeline in the shadow colour, whose alpha is 0: the copies still fill the
// texture however the passes before left the alpha test.
TEST_F(ShadowsGLTest, TheMenFillTheShadowTextureWithTheFixedFunctionPipelineToo)
{
    ASSERT_NE(mDisplay->mBattleMap->mShadowMap, nullptr);
    gDrawShadows = 1;
    gEngineNoShaders = 1;
    Frame();
    // The state the trees leave: the test on, past the device's cache.
    sWorld->D3D()->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    mDisplay->ClearShadowTexture();
    Frame("battle_shadows_fixed_function.png");
    gEngineNoShaders = 0;
    u32 width = 0;
    const std::vector<u32> silhouettes = ShadowTexels(&width, nullptr);
    ASSERT_GT(width, 2u);
    const TTexelCount filled = CountTexels(silhouettes, width);
    EXPECT_EQ(filled.border, 0u) << "shadowed texels on the border";
    EXPECT_GT(filled.inner, silhouettes.size() / 1000) << "silhouettes in the shadow texture";
}

// The men's silhouettes are the shadow colour, each texel as the shadow-colour texture gives it
// (within a step of the texture's 4-bit channels), with the squad effect and without; the trees
// are left out, whose shadows take colours of their own.
TEST_F(ShadowsGLTest, TheMenLeaveTheShadowColourInTheShadowTexture)
{
    ASSERT_NE(mDisplay->mBattleMap->mShadowMap, nullptr);
    const u8 oldTrees = gDrawTrees;
    gDrawTrees = false;
    gDrawShadows = 1;
    const u32 colour = mDisplay->mShadowColour;
    for (const u8 noShaders : {u8(0), u8(1)})
    {
        SCOPED_TRACE(noShaders != 0 ? "fixed function" : "effect");
        gEngineNoShaders = noShaders;
        mDisplay->ClearShadowTexture();
        Frame();
        u32 width = 0;
        const std::vector<u32> texels = ShadowTexels(&width, nullptr);
        ASSERT_GT(width, 2u);
        u32 shaded = 0;
        u32 offColour = 0;
        for (const u32 texel : texels)
        {
            if (White(texel))
            {
                continue;
            }
            ++shaded;
            for (const int shift : {0, 8, 16})
            {
                offColour += std::abs(Channel(texel, shift) - Channel(colour, shift)) >
                                     SHADOW_CHANNEL_STEP
                                 ? 1
                                 : 0;
            }
        }
        EXPECT_GT(shaded, texels.size() / 1000) << "silhouettes in the shadow texture";
        EXPECT_EQ(offColour, 0u) << "channels of the silhouettes off the shadow colour";
    }
    gEngineNoShaders = 0;
    gDrawTrees = oldTrees;
}
} // namespace

namespace
{
// The trees set the alpha test straight on the device: after them the device's cache knows it,
// so that the next material drawn without the test switches it off.
TEST_F(ShadowsGLTest, AfterTheTreesTheCacheKnowsTheAlphaTestTheyLeft)
{
    IDirect3DDevice9* d3d = sWorld->D3D();
    CSpeedTreeForest* forest = gSpeedTreeForest;
    gSpeedTreeForest = nullptr;
    for (const DWORD left : {TRUE, FALSE})
    {
        d3d->SetRenderState(D3DRS_ALPHATESTENABLE, left);
        mDisplay->mDevice->mAlphaTestOn = left ? 0 : 1;
        mDisplay->DrawTrees(FOREST_PASSES_ALL);
        EXPECT_EQ(mDisplay->mDevice->mAlphaTestOn, left ? 1 : 0);
        mDisplay->mDevice->SetAlphaTest(false);
        DWORD now = TRUE;
        ASSERT_EQ(d3d->GetRenderState(D3DRS_ALPHATESTENABLE, &now), D3D_OK);
        EXPECT_EQ(now, DWORD(FALSE)) << "the alpha test left on after a material without it";
    }
    gSpeedTreeForest = forest;
}
} // namespace
