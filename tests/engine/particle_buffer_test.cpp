// Particle pools on the null adapter: one update of a particle (fade, tile step, growth, speed,
// gravity, life), death by moving the last particle in, a full pool replacing a random slot, and
// the drawing: camera-facing squares with the tile's texture coordinates, batches of the shared
// buffer's size, the states of the three blend modes and what is put back (the GL test shows the
// blending itself).
#include "engine/camera.h"
#include "engine/index_buffer_store.h"
#include "engine/scene.h"
#include "engine/texture.h"
#include "kernel/random.h"
#include "kernel/tweak.h"
#include "particle_fixture.h"
#include "platform/d3d9/d3d9_control.h"

#include <cstring>
#include <vector>

namespace
{
// Drives particle pools by hand and checks three things: the particle fields after an update, the
// vertices that a draw leaves in the device's shared quad buffer, and the device states
// afterwards. Particles enter through AddParticle, are advanced by Update and turned into squares
// by Render, which takes the view matrix that orients them. Vertices are read back by locking the
// quad buffer, so a test sees just the last batch drawn. Tweaks, the fog flag and the random seed
// are globals, which the tests set themselves before relying on them.
constexpr float UV_TOLERANCE = 1e-5f;

// Mirrors the bytes of a vertex in the quad buffer, since QuadVertices copies them over
// unconverted. Field order and sizes must stay in step with what Render writes.
struct TQuadVertex
{
    float x, y, z;
    u32 colour;
    float u, v;
};

// A particle that stands still and keeps its look: size 128 reaches one world unit from the centre
// to an edge, and size factor 256 means times one. Fade, speed and gravity are zero, so an update
// changes nothing but its life.
TParticle MakeParticle(float x, u8 life)
{
    TParticle p = {};
    p.x = x;
    p.size = 128;
    p.sizeFactor = 256;
    p.colour = 0xFF808080;
    p.life = life;
    return p;
}

class ParticleBufferTest : public test::ParticleTest
{
protected:
    DWORD State(D3DRENDERSTATETYPE state)
    {
        // If the device does not fill the value in, this pattern remains and fails the comparison
        // instead of passing as 0 or FALSE.
        DWORD value = 0xDEADBEEF;
        D3D()->GetRenderState(state, &value);
        return value;
    }
    DWORD Stage0(D3DTEXTURESTAGESTATETYPE type)
    {
        DWORD value = 0xDEADBEEF;
        D3D()->GetTextureStageState(0, type, &value);
        return value;
    }
    // The first squares of the shared quad buffer as the last batch left them.
    std::vector<TQuadVertex> QuadVertices(u32 squares)
    {
        // Size 0 locks the whole buffer, and a read-only lock leaves its contents alone. If the
        // lock fails, the zeroed vertices are returned, so callers may still index them.
        void* data = nullptr;
        std::vector<TQuadVertex> vertices(squares * 4);
        EXPECT_EQ(mDevice->mQuadVB->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
        if (data != nullptr)
        {
            memcpy(vertices.data(), data, vertices.size() * sizeof(TQuadVertex));
            mDevice->mQuadVB->Unlock();
        }
        return vertices;
    }

    // With the identity view, right is +x and up is +y, so a square's first corner lies at its
    // centre's x minus its half width.
    D3DXMATRIX mView = gIdentityMatrix;
};

TEST_F(ParticleBufferTest, OneUpdateFadesStepsGrowsMovesAndAges)
{
    CParticleBuffer buffer(8, "page.tga");
    TParticle p = MakeParticle(1.0f, 3);
    // Fades are ordered red, green, blue, alpha: 0x10 - 32 stops at 0, 0x20 + 5 gives 0x25, 0x30
    // stays, and 0xFF - 1 gives 0xFE.
    p.colour = 0xFF102030;
    p.fade[0] = -32;
    p.fade[1] = 5;
    p.fade[3] = -1;
    // Speeds count 512ths of a world unit per update: 256 moves x from 1.0 to 1.5, -512 moves y by
    // -1 and 1024 moves z by 2.
    p.vx = 256;
    p.vy = -512;
    p.vz = 1024;
    p.gravity = -10;
    p.size = 1000;
    // The factor is in 256ths and applies at each update: 1000 * 512 / 256 = 2000.
    p.sizeFactor = 512;
    p.frame = 8 * 15;
    p.frameStep = 9;
    buffer.AddParticle(p);
    buffer.Update();
    ASSERT_EQ(buffer.mCount, 1u);
    const TParticle& q = buffer.mParticles[0];
    EXPECT_EQ(q.colour, 0xFE002530u) << "red stops at 0";
    // 4 x 4 tiles have 128 frames: 120 + 9 wraps to 1.
    EXPECT_EQ(q.frame, 1u);
    EXPECT_EQ(q.size, 2000u);
    EXPECT_EQ(q.x, 1.5f);
    EXPECT_EQ(q.y, -1.0f);
    EXPECT_EQ(q.z, 2.0f);
    EXPECT_EQ(q.vy, -522) << "gravity is added after the move";
    EXPECT_EQ(q.life, 2);

    buffer.mParticles[0].sizeFactor = 128;
    // Green still has its fade of 5 from the first update, so red, green and blue all run past 255
    // and are held there, while alpha goes from 0 to 127, or 0x7F.
    buffer.mParticles[0].colour = 0x00FFFFF0;
    buffer.mParticles[0].fade[0] = 100;
    buffer.mParticles[0].fade[2] = 100;
    buffer.mParticles[0].fade[3] = 127;
    buffer.Update();
    EXPECT_EQ(buffer.mParticles[0].size, 1000u) << "128 halves the size";
    EXPECT_EQ(buffer.mParticles[0].colour, 0x7FFFFFFFu) << "channels stop at 255";
}

TEST_F(ParticleBufferTest, AParticleAddedWithLifeNLivesNUpdates)
{
    CParticleBuffer buffer(8, "page.tga");
    buffer.AddParticle(MakeParticle(1.0f, 2));
    buffer.AddParticle(MakeParticle(2.0f, 0));
    buffer.AddParticle(MakeParticle(3.0f, 5));
    buffer.Update();
    // The second died at once; the last moved into its slot and was advanced in the same walk.
    ASSERT_EQ(buffer.mCount, 2u);
    EXPECT_EQ(buffer.mParticles[1].x, 3.0f);
    EXPECT_EQ(buffer.mParticles[1].life, 4);
    // Life is tested before it is lowered: the first particle goes from 1 to 0 here and still
    // counts, then is removed by the next update, when the survivor moves into slot 0.
    buffer.Update();
    buffer.Update();
    ASSERT_EQ(buffer.mCount, 1u) << "life 2: two updates, gone in the third";
    EXPECT_EQ(buffer.mParticles[0].x, 3.0f);
    buffer.Update();
    buffer.Update();
    EXPECT_EQ(buffer.mCount, 1u);
    buffer.Update();
    EXPECT_EQ(buffer.mCount, 0u);
}

TEST_F(ParticleBufferTest, AFullPoolReplacesARandomParticle)
{
    CParticleBuffer buffer(8, "page.tga");
    for (int i = 0; i < 8; ++i)
    {
        buffer.AddParticle(MakeParticle(float(i), 10));
    }
    for (u32 seed : {0u, 12345u, 0xFFFFFFFFu})
    {
        gParticleSeed = seed;
        // A replacement takes exactly one random step, and bits 16 to 18 of the new seed pick the
        // slot among the eight. The x values 100, 104 and 103 cannot be confused with the original
        // 0 to 7.
        u32 expected = seed;
        RandomStep(&expected);
        buffer.AddParticle(MakeParticle(100.0f + float(seed % 7), 10));
        EXPECT_EQ(buffer.mCount, 8u);
        EXPECT_EQ(gParticleSeed, expected);
        EXPECT_EQ(buffer.mParticles[(expected >> 16) & 7].x, 100.0f + float(seed % 7));
    }
}

TEST_F(ParticleBufferTest, AnEmptyPoolSetsNothing)
{
    CParticleBuffer buffer(8, "page.tga");
    // The counters are compared before and after, so even setting a state to the value it already
    // has would be noticed.
    const TD3D9Counters before = D3D9GetCounters(D3D());
    buffer.Render(mDevice, &mView);
    const TD3D9Counters after = D3D9GetCounters(D3D());
    EXPECT_EQ(after.renderStateSets, before.renderStateSets);
    EXPECT_EQ(after.textureSets, before.textureSets);
    EXPECT_EQ(after.drawCalls, before.drawCalls);
}

TEST_F(ParticleBufferTest, FiveThousandParticlesDrawInThreeBatches)
{
    // The capacity exceeds 5000, so no particle is replaced and particle i keeps x = i. Batches
    // hold 2228 squares, which makes 2228 + 2228 + 544.
    CParticleBuffer buffer(8192, "page.tga");
    for (int i = 0; i < 5000; ++i)
    {
        buffer.AddParticle(MakeParticle(float(i), 10));
    }
    const TD3D9Counters before = D3D9GetCounters(D3D());
    D3D()->BeginScene();
    buffer.Render(mDevice, &mView);
    D3D()->EndScene();
    const TD3D9Counters after = D3D9GetCounters(D3D());
    EXPECT_EQ(after.drawCalls - before.drawCalls, 3u);
    EXPECT_EQ(after.primitives - before.primitives, 2u * 5000u);
    EXPECT_EQ(after.rejectedCalls, before.rejectedCalls);
    // Read the lock info before calling QuadVertices, which locks the same buffer with other
    // flags.
    EXPECT_EQ(D3D9GetLockInfo(mDevice->mQuadVB).lastFlags, DWORD(D3DLOCK_DISCARD));
    EXPECT_FALSE(D3D9GetLockInfo(mDevice->mQuadVB).locked);
    // The last batch starts with particle 2 x 2228.
    EXPECT_EQ(QuadVertices(1)[0].x, float(2 * 2228) - 1.0f);
    EXPECT_FALSE(mLog.Has("Failed D3D call"));
}

TEST_F(ParticleBufferTest, SquaresFaceTheCameraAndShowTheirTile)
{
    CParticleBuffer buffer(8, "page.tga");
    ASSERT_EQ(buffer.mPage->mWidth, 32u) << "the placeholder page";
    TParticle p = MakeParticle(10.0f, 5);
    p.y = 20.0f;
    p.z = 30.0f;
    p.size = 256; // two world units from the centre to an edge
    p.colour = 0x80112233;
    // There are eight frames to a tile, so frame 47 is the last one that still shows tile 5.
    p.frame = 8 * 5 + 7; // tile 5: column 1, row 1 of 4 x 4
    buffer.AddParticle(p);
    // A camera looking along +x: its right is -z, its up +y.
    CVCamera camera;
    camera.mDirection = D3DXVECTOR3(1, 0, 0);
    camera.BuildViewMatrix();
    buffer.Render(mDevice, &camera.mView);

    const std::vector<TQuadVertex> v = QuadVertices(1);
    // Texture coordinates stay half a texel inside the tile, so filtering does not pick up its
    // neighbours. On the 32-texel page, u runs from 0.265625 to 0.484375 instead of 0.25 to 0.5.
    const float inset = 0.5f / 32.0f;
    // Corners run top left, top right, bottom right, bottom left as the camera sees them; left is
    // the larger z because right is -z.
    const struct
    {
        float y, z, u, v;
    } corners[4] = {{22, 32, 0.25f + inset, 0.25f + inset},
                    {22, 28, 0.5f - inset, 0.25f + inset},
                    {18, 28, 0.5f - inset, 0.5f - inset},
                    {18, 32, 0.25f + inset, 0.5f - inset}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(v[i].x, 10.0f, UV_TOLERANCE) << "corner " << i;
        EXPECT_NEAR(v[i].y, corners[i].y, UV_TOLERANCE) << "corner " << i;
        EXPECT_NEAR(v[i].z, corners[i].z, UV_TOLERANCE) << "corner " << i;
        EXPECT_NEAR(v[i].u, corners[i].u, UV_TOLERANCE) << "corner " << i;
        EXPECT_NEAR(v[i].v, corners[i].v, UV_TOLERANCE) << "corner " << i;
        EXPECT_EQ(v[i].colour, 0x80112233u);
    }
}

TEST_F(ParticleBufferTest, DepthModeDrawsTheGreyOfTheDepth)
{
    CParticleBuffer buffer(8, "page.tga");
    const struct
    {
        float z;
        // The grey is depth * 255 / 1000, cut to a whole number and held within 0 to 255: 500
        // gives 127.5, hence 127. The particle's alpha of 0x40 is kept.
        u32 grey;
    } cases[] = {{500.0f, 127}, {2000.0f, 255}, {-40.0f, 0}, {0.0f, 0}};
    gTweaks[eTweakMovieDepthRender] = 1;
    gTweaks[eTweakMovieDepthValue] = 1000;
    for (const auto& c : cases)
    {
        // Empties the pool so that the new particle is square 0 again.
        buffer.mCount = 0;
        TParticle p = MakeParticle(0.0f, 5);
        p.z = c.z;
        p.colour = 0x40FF0000;
        buffer.AddParticle(p);
        buffer.Render(mDevice, &mView);
        EXPECT_EQ(QuadVertices(1)[0].colour, 0x40000000u | c.grey << 16 | c.grey << 8 | c.grey)
            << "depth " << c.z;
    }
    EXPECT_EQ(Stage0(D3DTSS_COLOROP), DWORD(D3DTOP_MODULATE)) << "put back after the draw";
    // The tweaks are global, so depth drawing would carry over into later tests.
    gTweaks[eTweakMovieDepthRender] = 0;
    gTweaks[eTweakMovieDepthValue] = 0;
}

TEST_F(ParticleBufferTest, BlendModesAndTheStatesPutBack)
{
    const struct
    {
        u8 mAlphaTest;
        u8 mAlphaBlend;
        DWORD mBlend;
        DWORD mAlphaOp;
        DWORD mAlphaTestOn;
    } cases[] = {
        {0, 0, TRUE, D3DTOP_SELECTARG1, FALSE},
        {0, 1, TRUE, D3DTOP_MODULATE, FALSE},
        {1, 0, FALSE, D3DTOP_SELECTARG1, TRUE},
    };
    for (const auto& c : cases)
    {
        CParticleBuffer buffer(8, "page.tga");
        buffer.mAlphaTest = c.mAlphaTest;
        buffer.mAlphaBlend = c.mAlphaBlend;
        buffer.AddParticle(MakeParticle(0.0f, 5));
        // Blending, fog and the fog flag start opposite to what is expected, so a Render that left
        // them alone would fail.
        D3D()->SetRenderState(D3DRS_ALPHABLENDENABLE, !c.mBlend);
        D3D()->SetRenderState(D3DRS_FOGENABLE, TRUE);
        D3D()->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        mDevice->SetAlphaTest(false);
        gFogOn = 1;
        D3D()->BeginScene();
        u32 drawsBefore = D3D9GetCounters(D3D()).drawCalls;
        buffer.Render(mDevice, &mView);
        D3D()->EndScene();
        EXPECT_EQ(D3D9GetCounters(D3D()).drawCalls, drawsBefore + 1);
        // These states stay as the blend mode set them; they are not returned to their values from
        // before the draw.
        EXPECT_EQ(State(D3DRS_ALPHABLENDENABLE), c.mBlend)
            << "mode " << int(c.mAlphaTest) << int(c.mAlphaBlend);
        EXPECT_EQ(State(D3DRS_ALPHATESTENABLE), c.mAlphaTestOn);
        EXPECT_EQ(Stage0(D3DTSS_ALPHAOP), c.mAlphaOp);
        EXPECT_EQ(State(D3DRS_LIGHTING), DWORD(FALSE));
        EXPECT_EQ(mDevice->mLightingOn, 0);
        EXPECT_EQ(State(D3DRS_FOGENABLE), DWORD(FALSE));
        EXPECT_EQ(gFogOn, 0) << "the fog flag follows the device";
        EXPECT_EQ(State(D3DRS_SPECULARENABLE), DWORD(FALSE));
        // Put back: the standard blend factors, depth writes, Gouraud, stage 0 modulating.
        EXPECT_EQ(State(D3DRS_SRCBLEND), DWORD(D3DBLEND_SRCALPHA));
        EXPECT_EQ(State(D3DRS_DESTBLEND), DWORD(D3DBLEND_INVSRCALPHA));
        EXPECT_EQ(State(D3DRS_ZWRITEENABLE), DWORD(TRUE));
        EXPECT_EQ(State(D3DRS_SHADEMODE), DWORD(D3DSHADE_GOURAUD));
        EXPECT_EQ(Stage0(D3DTSS_COLOROP), DWORD(D3DTOP_MODULATE));
        IDirect3DBaseTexture9* stage0 = nullptr;
        D3D()->GetTexture(0, &stage0);
        EXPECT_EQ(stage0, buffer.mPage->mTexture) << "the page on stage 0";
        if (stage0 != nullptr)
        {
            // GetTexture adds a reference, which has to be given back.
            stage0->Release();
        }
        mDevice->SetMaterial(nullptr, false);
    }
}
} // namespace
