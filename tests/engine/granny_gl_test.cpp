// The generated soldier drawn on the GL adapter, offscreen, walking: with the fixed-function
// pipeline and with the bundled model effect. The read-back differs between two animation
// times, matches between two draws at one time, and both ways cover the same figure. The
// read-backs are saved as PNG files beside the test program for looking at.
#include "engine/lights.h"
#include "engine/texture_cache.h"
#include "gl_device.h"
#include "granny_fixtures.h"
#include "platform/d3dx9/d3dx9math.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Draws models into a small square target and judges them by the pixels read back, counting those
// that differ from the clear colour or between two images. SetUp opens the device, starts the
// engine, loads the soldier and sets one camera and one light that serve both pipelines. Draw then
// renders a whole frame for a given time, and the tests compare its results. The last test brings
// its own models but keeps the camera and the light. TearDown frees models and textures before the
// device closes.
constexpr int SIZE = 128;
// Used both to clear the target and to decide what is covered, so a drawn pixel of exactly this
// colour would count as empty.
constexpr u32 BACKGROUND = 0xFF203040;
constexpr u32 WALK = 1;
const float IDENTITY43[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

class GrannyGLTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failure here ends SetUp and skips the test body, but TearDown still runs; mSoldier
        // starts as null so that its delete then does nothing.
        ASSERT_TRUE(mGL.Open("granny gl", SIZE, SIZE, test::eGLLeakChecks::eKeep));
        InitVoxtar();
        // The folder is on the path stack only while the constructor runs, since that is when the
        // model looks for its textures.
        PushTexturePath((test::gGeneratedData + "/data/battle/unittextures").c_str());
        mSoldier =
            new GrannyMesh((test::gGeneratedData + "/data/battle/units/SOLDIER_0.gr2").c_str(),
                           false, false, true);
        PopTexturePath();
        mSoldier->PlayAnimation(&mSoldier->mModels[0], WALK, true);
        IDirect3DDevice9* d3d = mGL.D3D();
        D3DXMATRIX view;
        D3DXMATRIX projection;
        // The eye is about 98 units from the point it looks at. With an angle of 0.75 radians the
        // view is about 77 units high there, and the aspect of 1 matches the square target.
        const D3DXVECTOR3 eye(20.0f, 40.0f, 95.0f);
        const D3DXVECTOR3 at(0.0f, 30.0f, 0.0f);
        const D3DXVECTOR3 up(0.0f, 1.0f, 0.0f);
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        D3DXMatrixPerspectiveFovLH(&projection, 0.75f, 1.0f, 1.0f, 1000.0f);
        d3d->SetTransform(D3DTS_VIEW, &view);
        d3d->SetTransform(D3DTS_PROJECTION, &projection);
        D3DLIGHT9 light = {};
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = {0.9f, 0.85f, 0.8f, 1.0f};
        light.Direction = {-0.4f, -0.6f, -0.7f};
        d3d->SetLight(0, &light);
        d3d->LightEnable(0, TRUE);
        d3d->SetRenderState(D3DRS_AMBIENT, 0xFF505050);
        for (int i = 0; i < 3; ++i)
        {
            mOldLight[i] = gLightDirection[i];
            // The same direction goes to the device light for the fixed-function pipeline and to
            // the global that the effect's constants are taken from. Both must agree for the two
            // ways to be lit alike.
            gLightDirection[i] = (&light.Direction.x)[i];
        }
    }
    void TearDown() override
    {
        // The model goes first because it uses the cached textures and the device; the textures
        // follow while the device is still open.
        delete mSoldier;
        PurgeTextures(PURGE_ALL_TEXTURES);
        mGL.Close();
        ShutdownVoxtar();
        for (int i = 0; i < 3; ++i)
        {
            gLightDirection[i] = mOldLight[i];
        }
    }

    // The soldier drawn at a time of his walk, read back (and saved as name.png).
    std::vector<u32> Draw(float time, const char* name)
    {
        IDirect3DDevice9* d3d = mGL.D3D();
        d3d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, BACKGROUND, 1.0f, 0);
        d3d->BeginScene();
        // The time is set and not advanced, so the pose depends on the argument alone and the
        // draws can come in any order.
        mSoldier->mTime = time;
        mSoldier->Render(IDENTITY43, -1, nullptr);
        d3d->EndScene();
        std::vector<u32> pixels;
        UINT width = 0;
        UINT height = 0;
        EXPECT_TRUE(D3D9ReadRenderTarget(d3d, &pixels, &width, &height));
        EXPECT_TRUE(test::SaveRenderTargetPNG(d3d, std::string(VANDRE_TEST_BINARY_DIR) + "/" +
                                                       name + ".png"));
        return pixels;
    }
    static int Covered(const std::vector<u32>& pixels)
    {
        return test::CountCovered(pixels, BACKGROUND);
    }
    // Compares whole pixels, alpha included, up to the end of the shorter image. Two empty images
    // give 0, so a failed read-back shows up only through the check in Draw.
    static int Differing(const std::vector<u32>& a, const std::vector<u32>& b)
    {
        int count = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        {
            count += a[i] != b[i] ? 1 : 0;
        }
        return count;
    }
    // Pixels the figure covers in one image and not the other.
    static int SilhouetteDifference(const std::vector<u32>& a, const std::vector<u32>& b)
    {
        int count = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        {
            // The top byte is masked off because the two pipelines may leave different alpha
            // behind; only the colour decides whether the figure is there.
            const bool inA = (a[i] & 0xFFFFFF) != (BACKGROUND & 0xFFFFFF);
            const bool inB = (b[i] & 0xFFFFFF) != (BACKGROUND & 0xFFFFFF);
            count += inA != inB ? 1 : 0;
        }
        return count;
    }

    // Declared before the device, so it is destroyed after it.
    test::LogCapture mLog;
    test::GLDevice mGL;
    GrannyMesh* mSoldier = nullptr;
    float mOldLight[3] = {};
};

TEST_F(GrannyGLTest, TheWalkingSoldierMovesBetweenTimesAndRepeatsAtOne)
{
    const std::vector<u32> start = Draw(0.0f, "granny_soldier_walk_0");
    const std::vector<u32> stride = Draw(0.4f, "granny_soldier_walk_1");
    // Drawn after another pose on purpose: it only equals the first image if nothing of the stride
    // is left in the model.
    const std::vector<u32> again = Draw(0.0f, "granny_soldier_walk_0_again");
    // Of the 16384 pixels, more than 819 and fewer than 8192 must be covered, which rules out both
    // an empty picture and a camera inside the model.
    EXPECT_GT(Covered(start), SIZE * SIZE / 20) << "the figure fills a part of the view";
    EXPECT_LT(Covered(start), SIZE * SIZE / 2);
    EXPECT_GT(Differing(start, stride), 100) << "limbs in other places";
    EXPECT_EQ(Differing(start, again), 0);
}

TEST_F(GrannyGLTest, TheModelEffectDrawsTheSameFigureAsTheFixedFunctionPipeline)
{
    // This has to come before LoadEffect, because from then on Render draws through the effect.
    const std::vector<u32> fixed = Draw(0.2f, "granny_soldier_fixed_function");
    // The effect path below is relative, so the working folder moves to the generated data until
    // the end of the test.
    test::ScopedWorkingFolder working(test::gGeneratedData);
    mSoldier->LoadEffect("DATA\\GFX\\MODEL_SHADERS.FX");
    ASSERT_NE(mSoldier->mEffect, nullptr) << mLog.Text();
    const std::vector<u32> shaded = Draw(0.2f, "granny_soldier_effect");
    const std::vector<u32> later = Draw(0.6f, "granny_soldier_effect_later");
    EXPECT_GT(Covered(shaded), SIZE * SIZE / 20);
    // Shading may change the colours, but the outlines must nearly agree: if the first image
    // covers 2000 pixels, fewer than 100 may belong to one figure only.
    EXPECT_LT(SilhouetteDifference(fixed, shaded), Covered(fixed) / 20)
        << "the same posed geometry";
    EXPECT_GT(Differing(shaded, later), 100);
    // Render reports no result to the test, so the log is where a refused device call would show.
    EXPECT_FALSE(mLog.Has("Failed D3D call"));
}
// The layouts the soldier does not have, drawn facing the camera on the GL adapter: a
// normal-mapped quad (declaration 2) and a vertex-lit one (declaration 8, or the diffuse FVF
// without the effect).
TEST_F(GrannyGLTest, NormalMappedAndVertexLitModelsDrawInTheirLayouts)
{
    test::TempFolder folder;
    // Declared after the folder, so the old working folder is restored before the temporary one is
    // destroyed.
    test::ScopedWorkingFolder working(folder.Path());
    // The effect is copied because the model and effect names below are relative to the temporary
    // folder.
    test::WriteWholeFile(folder / "model_shaders.fx",
                         test::ReadWholeFile(test::gGeneratedData + "/data/GFX/model_shaders.fx"));
    // Both names are built on wall.tga, the texture of the mapped model. The content is plain text
    // and no picture, so the checks below look at coverage and not at colours.
    test::WriteWholeFile(folder / "wall_N.DDS", "a placeholder stands in");
    test::WriteWholeFile(folder / "wall-fx.DDS", "a placeholder stands in");
    TGltfPrimitive lit = test::Quad(20.0f);
    // Red, green, blue and white corners, three floats each.
    lit.colours = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1};
    const std::string files[2][2] = {{"mapped.gr2", test::StaticModel(
                                                        "Wall",
                                                        []
                                                        {
                                                            TGltfPrimitive p = test::TangentQuad();
                                                            for (float& v : p.positions)
                                                            {
                                                                // TangentQuad takes no size, so its corners are
                                                                // moved from 1 to 20 to match the other quad.
                                                                // Normals and tangents are left alone and keep their
                                                                // unit length.
                                                                v *= 20.0f;
                                                            }
                                                            return p;
                                                        }(),
                                                        "wall.tga")},
                                     {"lit.gr2", test::StaticModel("Glow", lit, "glow.tga")}};
    for (const auto& file : files)
    {
        test::WriteWholeFile(folder / file[0], file[1]);
        // Lives for one round of the loop, so it is gone before TearDown purges the textures and
        // closes the device.
        GrannyMesh model(file[0].c_str(), false, false, true);
        // The last three numbers are the position: 30 up, the height the camera looks at.
        const float world[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 30, 0};
        // One model is drawn both ways, first without the effect and then with it, so it must be
        // able to switch without being rebuilt.
        for (bool effect : {false, true})
        {
            model.LoadEffect(effect ? "model_shaders.fx" : nullptr);
            ASSERT_EQ(model.mEffect != nullptr, effect);
            IDirect3DDevice9* d3d = mGL.D3D();
            d3d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, BACKGROUND, 1.0f, 0);
            d3d->BeginScene();
            model.Render(world, -1, nullptr);
            d3d->EndScene();
            std::vector<u32> pixels;
            UINT width = 0;
            UINT height = 0;
            ASSERT_TRUE(D3D9ReadRenderTarget(d3d, &pixels, &width, &height));
            // The quad is 40 units wide in a view of about 77, so it should fill roughly a quarter
            // of the picture; a tenth leaves room for the slanted view.
            EXPECT_GT(Covered(pixels), SIZE * SIZE / 10)
                << file[0] << (effect ? " with" : " without") << " the effect";
        }
        // Each file must set its own flag and leave the other clear, which shows that the picture
        // came from the intended layout.
        EXPECT_EQ(model.mNormalMapped, file[0] == "mapped.gr2");
        EXPECT_EQ(model.mVertexLit, file[0] == "lit.gr2");
    }
    EXPECT_FALSE(mLog.Has("Failed D3D call"));
}
} // namespace
