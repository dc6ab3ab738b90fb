// The projectile model: "DATA\BATTLE\PROJECTILES\ARROW_0.ASE", an arrow 24 world units long
// (three quarters of a square) with a wooden shaft, an iron head and three fletching vanes, and
// its texture "ARROW_0.TGA" beside it.
//
// The arrow lies along the file's x axis with its head toward -x. The battle view turns the
// loaded mesh a quarter turn about the vertical axis, which brings the head to the engine's -z,
// the way CVFrame::LookAt makes a frame face. Every face is written from both sides, so the
// arrow shows whatever the cull mode.
#include "ase_writer.h"
#include "datagen.h"
#include "image_writers.h"
#include "tga_image.h"
#include "vec3.h"

#include <cmath>

namespace
{
constexpr float PI = 3.14159265f;
constexpr int TEXTURE_SIZE = 64;

constexpr float TIP_X = -12.0f;
constexpr float HEAD_BASE_X = -9.0f;
constexpr float NOCK_X = 12.0f;
constexpr float SHAFT_HALF_WIDTH = 0.35f;
constexpr float HEAD_HALF_WIDTH = 0.9f;
constexpr float VANE_FRONT_X = 6.5f;
constexpr float VANE_BACK_X = 11.5f;
constexpr float VANE_FRONT_HEIGHT = 0.6f;
constexpr float VANE_BACK_HEIGHT = 1.5f;
constexpr int VANES = 3;

// Texture regions (u from, v from, u to, v to); v = 1 is the top of the picture.
struct TRegion
{
    float u0, v0, u1, v1;
};
constexpr TRegion WOOD = {0.03f, 0.03f, 0.47f, 0.97f};
constexpr TRegion IRON = {0.53f, 0.53f, 0.97f, 0.97f};
constexpr TRegion FEATHER = {0.53f, 0.03f, 0.97f, 0.47f};

// A triangle and its reverse, each with its own facing normal.
void AddTwoSided(std::vector<TAseTriangle>* out, const TVec (&p)[3], const float (&uv)[3][2])
{
    TVec n = Normalised(Cross(Sub(p[1], p[0]), Sub(p[2], p[0])));
    for (int side = 0; side < 2; ++side)
    {
        TAseTriangle t;
        for (int c = 0; c < 3; ++c)
        {
            int from = side == 0 ? c : 2 - c;
            t.position[c][0] = p[from].x;
            t.position[c][1] = p[from].y;
            t.position[c][2] = p[from].z;
            t.uv[c][0] = uv[from][0];
            t.uv[c][1] = uv[from][1];
        }
        float sign = side == 0 ? 1.0f : -1.0f;
        t.normal[0] = sign * n.x;
        t.normal[1] = sign * n.y;
        t.normal[2] = sign * n.z;
        out->push_back(t);
    }
}

// A quad a, b, c, d as two two-sided triangles, mapped onto a texture region.
void AddQuad(std::vector<TAseTriangle>* out, TVec a, TVec b, TVec c, TVec d, const TRegion& r)
{
    const float uvA[2] = {r.u0, r.v0};
    const float uvB[2] = {r.u1, r.v0};
    const float uvC[2] = {r.u1, r.v1};
    const float uvD[2] = {r.u0, r.v1};
    AddTwoSided(out, {a, b, c}, {{uvA[0], uvA[1]}, {uvB[0], uvB[1]}, {uvC[0], uvC[1]}});
    AddTwoSided(out, {a, c, d}, {{uvA[0], uvA[1]}, {uvC[0], uvC[1]}, {uvD[0], uvD[1]}});
}

// The corners of a square cross-section of the given half width at x, around the x axis.
void Square(float x, float half, TVec (&corners)[4])
{
    corners[0] = {x, -half, -half};
    corners[1] = {x, half, -half};
    corners[2] = {x, half, half};
    corners[3] = {x, -half, half};
}

void AddShaft(std::vector<TAseTriangle>* out)
{
    TVec front[4];
    TVec back[4];
    Square(HEAD_BASE_X, SHAFT_HALF_WIDTH, front);
    Square(NOCK_X, SHAFT_HALF_WIDTH, back);
    for (int side = 0; side < 4; ++side)
    {
        int next = (side + 1) % 4;
        AddQuad(out, front[side], back[side], back[next], front[next], WOOD);
    }
    AddQuad(out, back[0], back[1], back[2], back[3], WOOD);
}

void AddHead(std::vector<TAseTriangle>* out)
{
    TVec base[4];
    Square(HEAD_BASE_X, HEAD_HALF_WIDTH, base);
    const TVec tip = {TIP_X, 0.0f, 0.0f};
    const float middle = 0.5f * (IRON.u0 + IRON.u1);
    for (int side = 0; side < 4; ++side)
    {
        int next = (side + 1) % 4;
        AddTwoSided(out, {base[side], base[next], tip},
                    {{IRON.u0, IRON.v0}, {IRON.u1, IRON.v0}, {middle, IRON.v1}});
    }
    AddQuad(out, base[0], base[1], base[2], base[3], IRON);
}

void AddFletching(std::vector<TAseTriangle>* out)
{
    for (int vane = 0; vane < VANES; ++vane)
    {
        float angle = PI / 2.0f + 2.0f * PI * static_cast<float>(vane) / VANES;
        float dy = std::cos(angle);
        float dz = std::sin(angle);
        auto at = [&](float x, float r) { return TVec{x, dy * r, dz * r}; };
        float root = SHAFT_HALF_WIDTH;
        AddQuad(out, at(VANE_FRONT_X, root), at(VANE_BACK_X, root),
                at(VANE_BACK_X, root + VANE_BACK_HEIGHT),
                at(VANE_FRONT_X, root + VANE_FRONT_HEIGHT), FEATHER);
    }
}

// The texture: grained wood on the left half, iron top right, feathers bottom right.
TImage ArrowTexture()
{
    TImage image = MakeImage(TEXTURE_SIZE, Argb(255, 0, 0, 0));
    const int half = TEXTURE_SIZE / 2;
    for (int y = 0; y < TEXTURE_SIZE; ++y)
    {
        for (int x = 0; x < TEXTURE_SIZE; ++x)
        {
            if (x < half)
            {
                // Lengthwise grain: stripes across the rows, which run along the shaft.
                float grain = 0.5f + 0.5f * std::sin(float(y) * 1.7f + std::sin(float(x) * 0.4f));
                image.At(x, y) =
                    Argb(255, 128 + int(40 * grain), 84 + int(26 * grain), 44 + int(14 * grain));
            }
            else if (y < half)
            {
                // Iron, brighter toward the middle of the region.
                float d = std::fabs(float(x - half) - half / 2.0f) / (half / 2.0f);
                int shade = 150 - int(60 * d);
                image.At(x, y) = Argb(255, shade, shade + 4, shade + 10);
            }
            else
            {
                // A white feather with a red band and darker barbs.
                int v = y - half;
                bool band = v > half / 3 && v < half / 2;
                bool barb = (x + v) % 4 == 0;
                int light = barb ? 205 : 240;
                image.At(x, y) = band ? Argb(255, 190, 30, 30) : Argb(255, light, light, light - 8);
            }
        }
    }
    return image;
}
} // namespace

bool GenerateProjectileModels(const TDataGenContext& context)
{
    TAseScene scene;
    scene.bitmaps.push_back("ARROW_0.TGA");
    TAseObject arrow;
    arrow.name = "Arrow";
    arrow.material = 0;
    AddShaft(&arrow.triangles);
    AddHead(&arrow.triangles);
    AddFletching(&arrow.triangles);
    scene.objects.push_back(arrow);

    const std::filesystem::path folder = context.mOutput / "data" / "battle" / "projectiles";
    TImage texture = ArrowTexture();
    return WriteOutputFile(folder / "ARROW_0.ASE", WriteAse(scene)) &&
           WriteOutputFile(folder / "ARROW_0.TGA",
                           EncodeTga(TEXTURE_SIZE, TEXTURE_SIZE, texture.argb, false));
}
