// Movie files for the movie texture's tests: short lossless clips whose every pixel is a known
// function of the frame number, written with datagen's AVI writer, and what a texture showing
// one of their frames must hold.
#pragma once

#include "common/test_support.h"
#include "engine/device.h"
#include "engine/texture_movie.h"
#include "kernel/types.h"
#include "movie_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace test
{
// The colour 0x00RRGGBB of a fixture pixel: every frame differs from every other.
inline u32 MoviePixel(int frame, int x, int y)
{
    const u32 red = u32(40 * frame + 3 * x) & 0xFF;
    const u32 green = u32(7 * y + 11 * frame) & 0xFF;
    const u32 blue = u32(x * y + 50 * frame) & 0xFF;
    return red << 16 | green << 8 | blue;
}

struct TMovieFixture
{
    int width = 24;
    int height = 16;
    int framesPerSecond = 10;
    int frameCount = 8;
    double toneFrequency = 0.0; // 0: silent
};

// Writes the clip as an AVI file; the test fails when it cannot be encoded.
inline void WriteMovieFixture(const std::string& path, const TMovieFixture& fixture)
{
    TMovieClip clip;
    clip.width = fixture.width;
    clip.height = fixture.height;
    clip.framesPerSecond = fixture.framesPerSecond;
    clip.frameCount = fixture.frameCount;
    clip.codec = eMovieCodecLossless;
    clip.draw = [fixture](int frame, std::vector<uint32_t>* pixels)
    {
        for (int y = 0; y < fixture.height; ++y)
        {
            for (int x = 0; x < fixture.width; ++x)
            {
                (*pixels)[size_t(y) * fixture.width + x] = MoviePixel(frame, x, y);
            }
        }
    };
    if (fixture.toneFrequency > 0.0)
    {
        const size_t samples =
            size_t(clip.soundRate) * size_t(fixture.frameCount) / size_t(fixture.framesPerSecond);
        for (size_t i = 0; i < samples; ++i)
        {
            clip.sound.push_back(
                float(0.5 * std::sin(2.0 * 3.14159265358979 * fixture.toneFrequency * double(i) /
                                     clip.soundRate)));
        }
    }
    std::string error;
    const std::string bytes = EncodeAvi(clip, &error);
    ASSERT_FALSE(bytes.empty()) << error;
    WriteWholeFile(path, bytes);
}

// The frame of the fixture the renderer's texture shows, or -1 for none (read under the device
// lock). Rows stay bottom-up: texture row r holds the frame's row height - 1 - r.
inline int ShownMovieFrame(CVDevice* device, CTextureRenderer* renderer,
                           const TMovieFixture& fixture)
{
    if (renderer == nullptr || renderer->mTexture == nullptr)
    {
        return -1;
    }
    EnterCriticalSection(&device->mDeviceLock);
    D3DLOCKED_RECT locked = {};
    int shown = -1;
    if (renderer->mTexture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY) == D3D_OK)
    {
        for (int frame = 0; frame < fixture.frameCount && shown < 0; ++frame)
        {
            bool same = true;
            for (int r = 0; r < fixture.height && same; ++r)
            {
                const u32* row = reinterpret_cast<const u32*>(static_cast<const u8*>(locked.pBits) +
                                                              size_t(r) * locked.Pitch);
                for (int x = 0; x < fixture.width && same; ++x)
                {
                    same = row[x] == (0xFF000000u | MoviePixel(frame, x, fixture.height - 1 - r));
                }
            }
            shown = same ? frame : -1;
        }
        renderer->mTexture->UnlockRect(0);
    }
    LeaveCriticalSection(&device->mDeviceLock);
    return shown;
}
} // namespace test
