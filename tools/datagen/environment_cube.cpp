// The squads' static environment cube "DATA\GFX\water256.dds": six faces of 256 texels, an
// A8R8G8B8 DDS cube of a pale sky over a dark ground, which the squad effect reflects in metal
// until a battle map's own cube replaces it.
#include "datagen.h"
#include "platform/d3dx9/dds_file.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
constexpr u32 FACE_EDGE = 256;
constexpr const char* CUBE_FILE = "data/GFX/water256.dds";

struct TColour
{
    float r, g, b;
};
const TColour ZENITH = {0.36f, 0.55f, 0.86f};
const TColour HORIZON = {0.82f, 0.86f, 0.90f};
const TColour GROUND = {0.22f, 0.24f, 0.18f};

TColour Mix(const TColour& a, const TColour& b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// The direction through texel (s, t) of a face, each from -1 to 1, in the face order of a cube
// texture (+X, -X, +Y, -Y, +Z, -Z); only its height matters here.
float DirectionHeight(u32 face, float s, float t)
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    switch (face)
    {
    case 0:
        x = 1.0f;
        y = -t;
        z = -s;
        break;
    case 1:
        x = -1.0f;
        y = -t;
        z = s;
        break;
    case 2:
        x = s;
        y = 1.0f;
        z = t;
        break;
    case 3:
        x = s;
        y = -1.0f;
        z = -t;
        break;
    case 4:
        x = s;
        y = -t;
        z = 1.0f;
        break;
    default:
        x = -s;
        y = -t;
        z = -1.0f;
        break;
    }
    return y / std::sqrt(x * x + y * y + z * z);
}

u32 Pack(const TColour& c)
{
    auto byte = [](float v) { return u32(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return 0xFF000000u | (byte(c.r) << 16) | (byte(c.g) << 8) | byte(c.b);
}

TColour SkyColour(float height)
{
    return height >= 0.0f ? Mix(HORIZON, ZENITH, std::sqrt(height))
                          : Mix(HORIZON, GROUND, std::min(1.0f, -height * 4.0f));
}
} // namespace

bool GenerateEnvironmentCube(const TDataGenContext& context)
{
    const std::vector<u8> header =
        MakeDdsHeader(FACE_EDGE, FACE_EDGE, DDS_FORMAT_A8R8G8B8, 1, true);
    std::string bytes(header.begin(), header.end());
    bytes.reserve(bytes.size() + size_t(DDS_CUBE_FACES) * FACE_EDGE * FACE_EDGE * 4);
    for (u32 face = 0; face < DDS_CUBE_FACES; ++face)
    {
        for (u32 row = 0; row < FACE_EDGE; ++row)
        {
            for (u32 column = 0; column < FACE_EDGE; ++column)
            {
                const float s = (float(column) + 0.5f) / FACE_EDGE * 2.0f - 1.0f;
                const float t = (float(row) + 0.5f) / FACE_EDGE * 2.0f - 1.0f;
                const u32 pixel = Pack(SkyColour(DirectionHeight(face, s, t)));
                for (int shift = 0; shift < 32; shift += 8)
                {
                    bytes.push_back(char((pixel >> shift) & 0xFF));
                }
            }
        }
    }
    return WriteOutputFile(context.mOutput / CUBE_FILE, bytes);
}
