// The render-state cache and the default states on the null adapter: a repeated material sets
// nothing, the two switches follow the material's flags, a null material restores them, the
// default state set, and locking an image's texture.
#include "engine/lights.h"
#include "engine/texture.h"
#include "null_device.h"

#include <gtest/gtest.h>

namespace
{
// Each test gets a fresh null device and three 4 x 4 materials that differ only in their flags.
// The tests act through mDevice, then read the result back from Direct3D with State and Stage0, so
// what the engine remembers can be held against what the device was really told.
class RenderStatesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The device comes first because MakeMaterial creates its textures through it.
        mDevice.Create();
        ASSERT_NE(mDevice->mD3DDevice, nullptr);
        mPlain = MakeMaterial(0);
        mAlphaTested = MakeMaterial(eTextureAlphaTest);
        mUnlit = MakeMaterial(eTextureUnlit);
    }
    void TearDown() override
    {
        for (CVTexture* texture : {&mPlain, &mAlphaTested, &mUnlit})
        {
            texture->mTexture->Release();
        }
    }

    // Fills the struct by hand and calls Direct3D directly, so the three materials have the same
    // kind of texture and only mFlags can cause a difference. The struct returned carries the
    // texture's one reference, which TearDown gives back.
    CVTexture MakeMaterial(u32 flags)
    {
        CVTexture texture = {};
        texture.mWidth = texture.mHeight = 4;
        texture.mFlags = flags;
        texture.mFormat = ePixelFormat8888;
        mDevice.D3D()->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                     &texture.mTexture, nullptr);
        return texture;
    }

    DWORD State(D3DRENDERSTATETYPE state)
    {
        // The odd start value keeps a query that writes nothing from passing as FALSE or TRUE.
        DWORD value = 0xDEADBEEF;
        mDevice.D3D()->GetRenderState(state, &value);
        return value;
    }

    // GetTexture adds a reference to what it hands out, so it is given back at once to keep the
    // count level. The pointer stays good for comparing because the material still holds its own
    // reference.
    IDirect3DBaseTexture9* Stage0()
    {
        IDirect3DBaseTexture9* texture = nullptr;
        mDevice.D3D()->GetTexture(0, &texture);
        if (texture)
        {
            texture->Release();
        }
        return texture;
    }

    test::NullDevice mDevice;
    CVTexture mPlain, mAlphaTested, mUnlit;
};

TEST_F(RenderStatesTest, TheSameMaterialTwiceSetsNothing)
{
    mDevice->SetMaterial(&mAlphaTested, false);
    EXPECT_EQ(Stage0(), mAlphaTested.mTexture);
    // Someone else changes stage 0 in between; the repeat still sets nothing.
    mDevice.D3D()->SetTexture(0, mPlain.mTexture);
    // Read after the direct SetTexture above, so that call is not part of the difference.
    TD3D9Counters before = D3D9GetCounters(mDevice.D3D());
    mDevice->SetMaterial(&mAlphaTested, false);
    TD3D9Counters after = D3D9GetCounters(mDevice.D3D());
    EXPECT_EQ(after.renderStateSets, before.renderStateSets);
    EXPECT_EQ(after.textureSets, before.textureSets);
    // Finding the plain texture still here shows that the repeat was judged by the remembered
    // material and not by asking the device.
    EXPECT_EQ(Stage0(), mPlain.mTexture);
}

TEST_F(RenderStatesTest, SwitchesFollowTheMaterialFlags)
{
    // The steps run in order on one device and lean on each other. In the third, the plain
    // material would want lighting on, but keepLighting leaves the FALSE set by the unlit step;
    // the fourth turns it on again.
    struct
    {
        const char* name;
        CVTexture* material;
        bool keepLighting;
        DWORD alphaTest;
        DWORD lighting;
    } const steps[] = {
        {"alpha tested", &mAlphaTested, false, TRUE, TRUE},
        {"unlit", &mUnlit, false, FALSE, FALSE},
        {"plain, lighting kept", &mPlain, true, FALSE, FALSE},
        {"alpha tested again", &mAlphaTested, false, TRUE, TRUE},
        {"null", nullptr, false, FALSE, TRUE},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.name);
        mDevice->SetMaterial(step.material, step.keepLighting);
        EXPECT_EQ(State(D3DRS_ALPHATESTENABLE), step.alphaTest);
        EXPECT_EQ(State(D3DRS_LIGHTING), step.lighting);
        // The remembered switches must agree with the device, since a switch is only set when the
        // remembered value differs from the wanted one.
        EXPECT_EQ(mDevice->mAlphaTestOn, step.alphaTest);
        EXPECT_EQ(mDevice->mLightingOn, step.lighting);
        EXPECT_EQ(mDevice->mCurrentMaterial, step.material);
        EXPECT_EQ(Stage0(), step.material ? step.material->mTexture : nullptr);
    }
}

TEST_F(RenderStatesTest, ANullMaterialKeepsLightingWhenAsked)
{
    mDevice->SetMaterial(&mUnlit, false);
    // Lighting has to be off first: a null material without the keep flag turns it on, so only a
    // FALSE that survives shows it was kept.
    ASSERT_EQ(State(D3DRS_LIGHTING), FALSE);
    mDevice->SetMaterial(nullptr, true);
    EXPECT_EQ(State(D3DRS_LIGHTING), FALSE);
    EXPECT_EQ(Stage0(), nullptr);
    // A switch already in the wanted state is not set again.
    mDevice->SetMaterial(&mUnlit, false);
    // Both materials have alpha test off and lighting is kept, so changing from unlit to plain
    // swaps the texture but needs no render state.
    TD3D9Counters before = D3D9GetCounters(mDevice.D3D());
    mDevice->SetMaterial(&mPlain, true);
    EXPECT_EQ(D3D9GetCounters(mDevice.D3D()).renderStateSets, before.renderStateSets);
}

TEST_F(RenderStatesTest, DefaultStateSet)
{
    // Disturb a few of them, then apply the set again.
    mDevice.D3D()->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // The values set here differ from the defaults checked below (fog 0, clockwise culling, index
    // 3 on stage 3), so a state left out of the set would show.
    mDevice.D3D()->SetRenderState(D3DRS_FOGENABLE, TRUE);
    mDevice.D3D()->SetTextureStageState(3, D3DTSS_TEXCOORDINDEX, 0);
    // Gives the remembered state values that a reset would change, which the last two checks rely
    // on.
    mDevice->SetMaterial(&mAlphaTested, false);
    mDevice->SetDefaultStates();

    D3DMATERIAL9 material = {};
    mDevice.D3D()->GetMaterial(&material);
    EXPECT_EQ(material.Diffuse.r, 1.0f);
    EXPECT_EQ(material.Diffuse.a, 1.0f);
    EXPECT_EQ(material.Ambient.g, 1.0f);
    EXPECT_EQ(material.Specular.r, 0.0f);
    EXPECT_EQ(material.Emissive.b, 0.0f);
    EXPECT_EQ(material.Power, 0.0f);

    struct
    {
        D3DRENDERSTATETYPE state;
        DWORD value;
    } const states[] = {
        {D3DRS_ALPHAREF, 0},        {D3DRS_ALPHAFUNC, D3DCMP_NOTEQUAL},
        {D3DRS_ALPHATESTENABLE, 0}, {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
        {D3DRS_SPECULARENABLE, 0},  {D3DRS_CULLMODE, D3DCULL_CW},
        {D3DRS_FOGENABLE, 0},       {D3DRS_NORMALIZENORMALS, TRUE},
    };
    for (const auto& s : states)
    {
        EXPECT_EQ(State(s.state), s.value) << s.state;
    }
    auto stage = [&](DWORD index, D3DTEXTURESTAGESTATETYPE type)
    {
        DWORD value = 0xDEADBEEF;
        mDevice.D3D()->GetTextureStageState(index, type, &value);
        return value;
    };
    for (DWORD i = 0; i < TEXTURE_STAGES; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(stage(i, D3DTSS_TEXCOORDINDEX), i);
        for (D3DSAMPLERSTATETYPE type : {D3DSAMP_MAGFILTER, D3DSAMP_MINFILTER, D3DSAMP_MIPFILTER})
        {
            DWORD value = 0;
            mDevice.D3D()->GetSamplerState(i, type, &value);
            EXPECT_EQ(value, static_cast<DWORD>(D3DTEXF_LINEAR));
        }
        // The bias is a float passed as its bits, and 0.0f is all zero bits. As 0 is the wanted
        // answer, the start value must be something else.
        DWORD bias = 0xDEADBEEF;
        mDevice.D3D()->GetSamplerState(i, D3DSAMP_MIPMAPLODBIAS, &bias);
        EXPECT_EQ(bias, 0u);
        if (i >= 2)
        {
            EXPECT_EQ(stage(i, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_DISABLE));
            EXPECT_EQ(stage(i, D3DTSS_ALPHAOP), static_cast<DWORD>(D3DTOP_DISABLE));
        }
    }
    EXPECT_EQ(stage(0, D3DTSS_COLORARG1), D3DTA_TEXTURE);
    EXPECT_EQ(stage(0, D3DTSS_COLORARG2), D3DTA_CURRENT);
    EXPECT_EQ(stage(0, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_MODULATE));
    EXPECT_EQ(stage(0, D3DTSS_ALPHAARG1), D3DTA_TEXTURE);
    EXPECT_EQ(stage(0, D3DTSS_ALPHAARG2), D3DTA_CURRENT);
    EXPECT_EQ(stage(0, D3DTSS_ALPHAOP), static_cast<DWORD>(D3DTOP_SELECTARG1));
    EXPECT_EQ(stage(1, D3DTSS_COLORARG1), D3DTA_TEXTURE);
    EXPECT_EQ(stage(1, D3DTSS_ALPHAARG1), D3DTA_CURRENT);
    EXPECT_EQ(stage(1, D3DTSS_ALPHAARG2), D3DTA_TEXTURE);
    // Stage 1 has its arguments prepared but both operations disabled. Texture blending ends at
    // the first stage whose colour operation is disabled, so only stage 0 takes part.
    EXPECT_EQ(stage(1, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_DISABLE));
    EXPECT_EQ(stage(1, D3DTSS_ALPHAOP), static_cast<DWORD>(D3DTOP_DISABLE));
    // The cache is not touched.
    EXPECT_EQ(mDevice->mAlphaTestOn, 1);
    EXPECT_EQ(mDevice->mCurrentMaterial, &mAlphaTested);
}

TEST_F(RenderStatesTest, LockTextureNeedsADirect3DTexture)
{
    CVTexture none = {};
    D3DLOCKED_RECT locked = {};
    EXPECT_FALSE(CVDevice::LockTexture(&none, 0, &locked));
    ASSERT_TRUE(CVDevice::LockTexture(&mPlain, D3DLOCK_DISCARD, &locked));
    EXPECT_NE(locked.pBits, nullptr);
    // Four texels of four bytes make 16; a driver may pad rows, so the pitch can be larger.
    EXPECT_GE(locked.Pitch, 16);
    TD3D9LockInfo info = D3D9GetLockInfo(mPlain.mTexture);
    EXPECT_TRUE(info.locked);
    EXPECT_EQ(info.lastFlags, D3DLOCK_DISCARD);
    mPlain.mTexture->UnlockRect(0);
}

TEST(LightsTest, StartValuesBeforeTheFirstLightingSetUp)
{
    // These are globals read without any device, so the test holds only while nothing earlier in
    // the same process has set up lighting.
    const float* vectors[] = {gLightDirection, gLightColour, gAmbientColour, gFillLightColour};
    const float want[][3] = {{0, 1, 0}, {1, 1, 1}, {0.5f, 0.5f, 0.5f}, {0, 0, 0}};
    for (int v = 0; v < 4; ++v)
    {
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(vectors[v][i], want[v][i]) << v << "," << i;
        }
    }
    EXPECT_EQ(gSquadLightIndex, -1);
}
} // namespace
