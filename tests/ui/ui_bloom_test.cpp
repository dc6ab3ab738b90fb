// The bloom pass on the GL adapter with the bundled bloom effect, read back: each tone gains no
// more than its sharpened copy adds (dark and middle tones keep their brightness, only the
// bright parts glow); the glow is laid over the render
// target it was taken from even when the screen size says otherwise (a screen size larger than
// the target once magnified the bloom's corner over the whole picture, washing it out); and the
// blur's effect passes leave depth writes as they found them, so that the next frame still
// writes its depth (the men of a battle vanished behind its grass once a bloom had run).
#include "common/test_support.h"
#include "gl_device.h"
#include "kernel/shell_state.h"
#include "ui/ui_manager.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
constexpr u32 BLACK = 0xff000000;
constexpr u32 OPAQUE_WHITE = 0xffffffff;
constexpr u32 DARK = 0xff202020;

int Channel(u32 colour, int shift)
{
    return int((colour >> shift) & 0xff);
}

// The largest difference of a colour channel between two colours.
int Difference(u32 a, u32 b)
{
    int worst = 0;
    for (int shift : {0, 8, 16})
    {
        worst = std::max(worst, std::abs(Channel(a, shift) - Channel(b, shift)));
    }
    return worst;
}

u32 Grey(u32 level)
{
    return 0xff000000 | level << 16 | level << 8 | level;
}

// A wide band of one grey after the bloom: the grey plus its copy raised to the power
// sharpness + 1, which the blur leaves as it is inside the band.
int Bloomed(u32 level, s32 sharpness)
{
    const double glow = 255.0 * std::pow(double(level) / 255.0, double(sharpness + 1));
    return std::min(255, int(level) + int(std::lround(glow)));
}
// What the 8-bit targets lose on the way.
constexpr int BLOOM_TOLERANCE = 6;

class UIBloomGL : public ::testing::Test
{
protected:
    // One GL world for the suite: opening one is slow.
    static void SetUpTestSuite()
    {
        sWorld = new test::UIWorld(test::eUIDevice::eGL, VANDRE_DATA_FOLDER);
    }
    static void TearDownTestSuite()
    {
        delete sWorld;
        sWorld = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(sWorld->Opened());
        ASSERT_NE(gUIManager->mBloomEffect, nullptr);
    }
    void TearDown() override
    {
        gScreenWidth = 1024;
        gScreenHeight = 768;
    }
    IDirect3DDevice9* D3D() { return sWorld->D3D(); }
    void Begin()
    {
        D3D()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, BLACK, 1.0f, 0);
        D3D()->BeginScene();
    }
    test::TPixels End()
    {
        D3D()->EndScene();
        return test::ReadPixels(D3D());
    }
    void Fill(const RECT& rect, u32 colour)
    {
        gUIManager->DrawSprite(nullptr, &rect, colour, 0, 0, 1, 1, false, 0, false);
    }

    inline static test::UIWorld* sWorld = nullptr;
};

TEST_F(UIBloomGL, EachToneGainsOnlyItsSharpenedCopy)
{
    // The army list's settings and the defaults (5 and 4).
    const struct
    {
        s32 sharpness;
        s32 blur;
    } cases[] = {{6, 3}, {-1, -1}};
    const u32 levels[] = {0x30, 0x60, 0x90, 0xd0};
    for (const auto& c : cases)
    {
        const s32 sharpness = c.sharpness == -1 ? 5 : c.sharpness;
        Begin();
        for (s32 band = 0; band < 4; ++band)
        {
            Fill(RECT{band * 256, 0, band * 256 + 256, 768}, Grey(levels[band]));
        }
        gUIManager->RenderBloom(c.sharpness, c.blur);
        const test::TPixels shot = End();
        for (s32 band = 0; band < 4; ++band)
        {
            const u32 colour = shot.At(band * 256 + 128, 384);
            for (int shift : {0, 8, 16})
            {
                EXPECT_NEAR(Channel(colour, shift), Bloomed(levels[band], sharpness),
                            BLOOM_TOLERANCE)
                    << "band " << band << ", sharpness " << sharpness;
            }
        }
        EXPECT_LE(Difference(shot.At(128, 384), Grey(levels[0])), 2) << "dark stays dark";
        EXPECT_GT(Channel(shot.At(3 * 256 + 128, 384), 8), int(levels[3]) + 16) << "bright glows";
    }
}

TEST_F(UIBloomGL, TheGlowCoversTheTargetItCameFromWhateverTheScreenSize)
{
    // A bright top-left quarter over a dark picture: the far corner is far from any glow.
    for (const s32 screen : {1024, 2048})
    {
        gScreenWidth = screen;
        gScreenHeight = screen * 3 / 4;
        Begin();
        Fill(RECT{0, 0, 1024, 768}, DARK);
        Fill(RECT{0, 0, 512, 384}, OPAQUE_WHITE);
        gUIManager->RenderBloom(6, 3);
        const test::TPixels shot = End();
        EXPECT_LE(Difference(shot.At(900, 700), DARK), 4) << "screen " << screen;
        EXPECT_LE(Difference(shot.At(700, 600), DARK), 4) << "screen " << screen;
        EXPECT_GT(Channel(shot.At(512 + 6, 192), 8), 0x20 + 8) << "a glow beside the bright part";
        EXPECT_TRUE(test::PixelNear(shot.At(256, 192), OPAQUE_WHITE));
    }
}

TEST_F(UIBloomGL, TheBlurLeavesDepthWritesAsItFoundThem)
{
    IDirect3DDevice9* d3d = D3D();
    for (const DWORD before : {DWORD(TRUE), DWORD(FALSE)})
    {
        Begin();
        d3d->SetRenderState(D3DRS_ZWRITEENABLE, before);
        Fill(RECT{0, 0, 1024, 768}, DARK);
        gUIManager->RenderBloom(5, 4);
        End();
        DWORD zWrite = 0;
        d3d->GetRenderState(D3DRS_ZWRITEENABLE, &zWrite);
        EXPECT_EQ(zWrite, before) << "the next frame writes its depth as before";
    }
    d3d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
}
} // namespace
