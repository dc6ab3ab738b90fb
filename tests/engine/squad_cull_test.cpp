// The back-face test of the squad bodies against the driver's own: every triangle it leaves out,
// placed as the renderer places a man and taken through the view x projection, lies in front of
// the camera and winds the way the cull mode drops; the triangles it keeps keep their order and
// indices; a man reaching behind the camera's plane keeps every triangle.
#include "engine/squad_cull.h"

#include "engine/squad_draw.h"
#include "platform/d3dx9/d3dx9math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr u32 FLOATS = 8; // a plain posed vertex: position, normal, texture coordinates
constexpr u32 TRIANGLES = 300;
constexpr u32 MEN = 40;
constexpr u32 BASE = 1000;

struct TPose
{
    std::vector<float> vertices;
    std::vector<u16> indices;
};

// Triangles of every size and facing within a man's reach of his feet.
TPose RandomPose(std::mt19937* random)
{
    std::uniform_real_distribution<float> across(-30.0f, 30.0f);
    std::uniform_real_distribution<float> up(0.0f, 65.0f);
    TPose pose;
    for (u32 v = 0; v < TRIANGLES * 3; ++v)
    {
        const float vertex[FLOATS] = {across(*random), up(*random), across(*random), 0, 1, 0, 0, 0};
        pose.vertices.insert(pose.vertices.end(), vertex, vertex + FLOATS);
        pose.indices.push_back(static_cast<u16>(v));
    }
    return pose;
}

struct TScreenTriangle
{
    bool inFront;
    float area; // signed, screen y up
};

// The view x projection of a camera at eye looking at at (y up), 4:3, its near plane at nearPlane.
D3DXMATRIX ViewProjection(const D3DXVECTOR3& eye, const D3DXVECTOR3& at, float nearPlane)
{
    D3DXMATRIX view;
    D3DXMATRIX projection;
    D3DXMATRIX m;
    const D3DXVECTOR3 up(0.0f, 1.0f, 0.0f);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&projection, 0.52f, 4.0f / 3.0f, nearPlane, 40000.0f);
    D3DXMatrixMultiply(&m, &view, &projection);
    return m;
}

// A man's placement as a rigid part's transform: rows x, y and z of the turn, then the place.
CVMatrix43 PlacementMatrix(const squad_draw::TPlacement& p)
{
    CVMatrix43 m;
    const float rows[4][3] = {
        {p.c, 0.0f, -p.s}, {0.0f, 1.0f, 0.0f}, {p.s, 0.0f, p.c}, {p.x, p.y, p.z}};
    memcpy(m.m, rows, sizeof(rows));
    return m;
}

TScreenTriangle Project(const TPose& pose, u32 t, const CVMatrix43& placed, const D3DXMATRIX& m)
{
    float x[3];
    float y[3];
    TScreenTriangle result{true, 0.0f};
    for (u32 k = 0; k < 3; ++k)
    {
        const float* v = &pose.vertices[pose.indices[3 * t + k] * FLOATS];
        float w[3];
        for (u32 j = 0; j < 3; ++j)
        {
            w[j] = v[0] * placed.m[0][j] + v[1] * placed.m[1][j] + v[2] * placed.m[2][j] +
                   placed.m[3][j];
        }
        const D3DXVECTOR4 world(w[0], w[1], w[2], 1.0f);
        D3DXVECTOR4 clip;
        D3DXVec4Transform(&clip, &world, &m);
        result.inFront = result.inFront && clip.w > 0.0f;
        x[k] = clip.x / clip.w;
        y[k] = clip.y / clip.w;
    }
    result.area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
    return result;
}

// Checks the indices written for one man: the kept triangles in their order, each left out one
// in front of the camera and wound the way the cull mode drops; counts both.
void CheckWritten(const TPose& pose, const std::vector<u16>& out, u32 written,
                  const CVMatrix43& placed, const D3DXMATRIX& m, DWORD cull, u32* kept,
                  u32* leftOut)
{
    ASSERT_EQ(written % 3, 0u);
    u32 next = 0;
    for (u32 t = 0; t < TRIANGLES; ++t)
    {
        const bool isKept = next < written && out[next] == pose.indices[3 * t] + BASE;
        if (isKept)
        {
            ASSERT_EQ(out[next + 1], pose.indices[3 * t + 1] + BASE);
            ASSERT_EQ(out[next + 2], pose.indices[3 * t + 2] + BASE);
            next += 3;
            ++*kept;
            continue;
        }
        ++*leftOut;
        const TScreenTriangle s = Project(pose, t, placed, m);
        ASSERT_TRUE(s.inFront) << "triangle " << t;
        // Direct3D's clockwise is a negative area with y up.
        if (cull == D3DCULL_CW)
        {
            ASSERT_LT(s.area, 0.0f) << "triangle " << t;
        }
        else
        {
            ASSERT_GT(s.area, 0.0f) << "triangle " << t;
        }
    }
    ASSERT_EQ(next, written) << "the kept triangles in their order";
}

class SquadCullTest : public ::testing::TestWithParam<DWORD>
{
};

TEST_P(SquadCullTest, LeftOutTrianglesAreOnesTheDriverCulls)
{
    const DWORD cull = GetParam();
    std::mt19937 random(7);
    std::uniform_real_distribution<float> spread(-800.0f, 800.0f);
    std::uniform_real_distribution<float> angle(0.0f, 6.2831853f);
    const TPose pose = RandomPose(&random);
    squad_cull::CPosePlanes planes;
    planes.Build(pose.vertices.data(), FLOATS, pose.indices.data(), TRIANGLES);
    u32 leftOut = 0;
    u32 kept = 0;
    for (const D3DXVECTOR3& eye :
         {D3DXVECTOR3(0.0f, 900.0f, -1200.0f), D3DXVECTOR3(300.0f, 40.0f, 100.0f),
          D3DXVECTOR3(-200.0f, 2500.0f, 0.0f)})
    {
        const D3DXMATRIX m = ViewProjection(eye, D3DXVECTOR3(0.0f, 0.0f, 300.0f), 10.0f);
        const squad_cull::TCullView cullView = squad_cull::ViewOfMatrix(m, cull);
        ASSERT_EQ(cullView.active, cull != D3DCULL_NONE);
        for (u32 man = 0; man < MEN; ++man)
        {
            const float a = angle(random);
            const squad_draw::TPlacement p{std::cos(a), std::sin(a), spread(random), 0.0f,
                                           spread(random) + 300.0f};
            std::vector<u16> out(TRIANGLES * 3 + squad_cull::CULLED_INDEX_SLACK);
            const u32 written =
                squad_cull::WriteFacingTriangles(cullView, planes, p, BASE, out.data());
            SCOPED_TRACE("man " + std::to_string(man));
            ASSERT_NO_FATAL_FAILURE(
                CheckWritten(pose, out, written, PlacementMatrix(p), m, cull, &kept, &leftOut));
        }
    }
    if (cull == D3DCULL_NONE)
    {
        EXPECT_EQ(leftOut, 0u);
    }
    else
    {
        // Random facings: about half of them face away.
        EXPECT_GT(leftOut, kept / 2);
        EXPECT_LT(leftOut, kept * 2);
    }
}

INSTANTIATE_TEST_SUITE_P(CullModes, SquadCullTest,
                         ::testing::Values(D3DCULL_CW, D3DCULL_CCW, D3DCULL_NONE));

// A weapon or shield is placed by any linear part its baked transforms give, blended ones too:
// whatever the part, a triangle left out is one the driver culls.
TEST_P(SquadCullTest, LeftOutTrianglesOfARigidPartAreOnesTheDriverCulls)
{
    const DWORD cull = GetParam();
    std::mt19937 random(9);
    std::uniform_real_distribution<float> spread(-800.0f, 800.0f);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const TPose pose = RandomPose(&random);
    squad_cull::CPosePlanes planes;
    planes.Build(pose.vertices.data(), FLOATS, pose.indices.data(), TRIANGLES);
    struct TLinearPart
    {
        const char* name;
        float rows[3][3];
    };
    // A turn about a slanted axis, half of it blended with a half turn about y (no longer a
    // turn), a mirror, one that lays the part flat, and a shrunk and stretched one.
    const TLinearPart parts[] = {
        {"turned", {{0.36f, 0.48f, -0.8f}, {-0.8f, 0.6f, 0.0f}, {0.48f, 0.64f, 0.6f}}},
        {"blended", {{-0.32f, 0.24f, -0.4f}, {-0.4f, 0.8f, 0.0f}, {0.24f, 0.32f, -0.2f}}},
        {"mirrored", {{-1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}},
        {"flattened", {{1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.3f, 1.0f}}},
        {"stretched", {{0.2f, 0.0f, 0.0f}, {0.0f, 2.5f, 0.3f}, {0.0f, 0.0f, 1.4f}}},
    };
    const D3DXMATRIX m =
        ViewProjection(D3DXVECTOR3(0.0f, 900.0f, -1200.0f), D3DXVECTOR3(0.0f, 0.0f, 300.0f), 10.0f);
    const squad_cull::TCullView cullView = squad_cull::ViewOfMatrix(m, cull);
    for (const TLinearPart& part : parts)
    {
        SCOPED_TRACE(part.name);
        u32 leftOut = 0;
        u32 kept = 0;
        for (u32 man = 0; man < MEN; ++man)
        {
            // The part turned a random way about y after its own linear part.
            const float a = unit(random) * 3.1415927f;
            const CVMatrix43 turn =
                PlacementMatrix({std::cos(a), std::sin(a), spread(random), unit(random) * 50.0f,
                                 spread(random) + 300.0f});
            CVMatrix43 placed = turn;
            for (u32 i = 0; i < 3; ++i)
            {
                for (u32 j = 0; j < 3; ++j)
                {
                    placed.m[i][j] = part.rows[i][0] * turn.m[0][j] +
                                     part.rows[i][1] * turn.m[1][j] +
                                     part.rows[i][2] * turn.m[2][j];
                }
            }
            std::vector<u16> out(TRIANGLES * 3 + squad_cull::CULLED_INDEX_SLACK);
            const u32 written =
                squad_cull::WriteFacingTrianglesOf(cullView, planes, placed, BASE, out.data());
            SCOPED_TRACE("man " + std::to_string(man));
            ASSERT_NO_FATAL_FAILURE(
                CheckWritten(pose, out, written, placed, m, cull, &kept, &leftOut));
        }
        if (cull == D3DCULL_NONE)
        {
            EXPECT_EQ(leftOut, 0u);
        }
        else
        {
            EXPECT_GT(leftOut, kept / 2);
            EXPECT_LT(leftOut, kept * 2);
        }
    }
}

TEST(SquadCullNearTest, AManReachingBehindTheCameraPlaneKeepsEveryTriangle)
{
    std::mt19937 random(11);
    const TPose pose = RandomPose(&random);
    squad_cull::CPosePlanes planes;
    planes.Build(pose.vertices.data(), FLOATS, pose.indices.data(), TRIANGLES);
    const D3DXMATRIX m =
        ViewProjection(D3DXVECTOR3(0.0f, 30.0f, 0.0f), D3DXVECTOR3(0.0f, 30.0f, 100.0f), 1.0f);
    const squad_cull::TCullView cullView = squad_cull::ViewOfMatrix(m, D3DCULL_CW);
    std::vector<u16> out(TRIANGLES * 3 + squad_cull::CULLED_INDEX_SLACK);
    // Standing just in front of the camera, his reach crosses its plane.
    const squad_draw::TPlacement near{1.0f, 0.0f, 0.0f, 0.0f, 20.0f};
    EXPECT_EQ(squad_cull::WriteFacingTriangles(cullView, planes, near, 0, out.data()),
              TRIANGLES * 3);
    // Farther off the same man loses his back faces.
    const squad_draw::TPlacement far{1.0f, 0.0f, 0.0f, 0.0f, 400.0f};
    EXPECT_LT(squad_cull::WriteFacingTriangles(cullView, planes, far, 0, out.data()),
              TRIANGLES * 3);
    // So does a weapon: in front of the camera as it is (its vertices lie within 30 of its place
    // along the view), but stretched three times over it reaches behind the camera's plane.
    CVMatrix43 placed = PlacementMatrix({1.0f, 0.0f, 0.0f, 0.0f, 80.0f});
    EXPECT_LT(squad_cull::WriteFacingTrianglesOf(cullView, planes, placed, 0, out.data()),
              TRIANGLES * 3);
    for (u32 i = 0; i < 3; ++i)
    {
        placed.m[i][i] *= 3.0f;
    }
    EXPECT_EQ(squad_cull::WriteFacingTrianglesOf(cullView, planes, placed, 0, out.data()),
              TRIANGLES * 3);
}

// The shadow copies' indices name the first vertex at each corner: the faces of a box meet at
// its corners, each drawn from one vertex, where the pose still holds them together; a vertex
// that a later pose moves apart keeps its own index there.
TEST(SquadCullCornerTest, ShadowCopiesDrawEachCornerFromItsFirstVertex)
{
    // Two triangles of a quad, four vertices each at one of three places: vertices 0 and 3 meet,
    // and so do 1 and 4, while vertex 5 lies on its own.
    const float places[6][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    std::vector<float> pose;
    for (const auto& place : places)
    {
        const float vertex[FLOATS] = {place[0], place[1], place[2], 0, 0, 1, 0, 0};
        pose.insert(pose.end(), vertex, vertex + FLOATS);
    }
    const u16 indices[6] = {0, 1, 2, 3, 5, 4};
    std::vector<u32> candidates;
    squad_cull::FindSharedCorners(pose.data(), FLOATS, 6, &candidates);
    EXPECT_EQ(candidates, (std::vector<u32>{0, 1, 2, 0, 1, 5}));
    squad_cull::CPosePlanes planes;
    planes.Build(pose.data(), FLOATS, indices, 2);
    EXPECT_TRUE(planes.mCornerIndices.empty());
    planes.ShareCorners(pose.data(), FLOATS, candidates.data());
    const auto word = [](u64 a, u64 b, u64 c) { return a | b << 16 | c << 32; };
    EXPECT_EQ(planes.mCornerIndices, (std::vector<u64>{word(0, 1, 2), word(0, 5, 1)}));
    // The body draws keep their own vertices.
    EXPECT_EQ(planes.mIndices, (std::vector<u64>{word(0, 1, 2), word(3, 5, 4)}));
    // Another pose moves vertex 4 off vertex 1's place.
    pose[4 * FLOATS + 1] = 0.5f;
    planes.Build(pose.data(), FLOATS, indices, 2);
    planes.ShareCorners(pose.data(), FLOATS, candidates.data());
    EXPECT_EQ(planes.mCornerIndices, (std::vector<u64>{word(0, 1, 2), word(0, 5, 4)}));
    // Written for a view that keeps both, with a base, or for none without them.
    const squad_cull::TCullView none;
    std::vector<u16> out(6 + squad_cull::CULLED_INDEX_SLACK);
    const squad_draw::TPlacement still{1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    ASSERT_EQ(squad_cull::WriteFacingCorners(none, planes, still, 10, out.data()), 6u);
    EXPECT_EQ(std::vector<u16>(out.begin(), out.begin() + 6),
              (std::vector<u16>{10, 11, 12, 10, 15, 14}));
    // A rigid part's copy too.
    ASSERT_EQ(
        squad_cull::WriteFacingCornersOf(none, planes, PlacementMatrix(still), 10, out.data()), 6u);
    EXPECT_EQ(std::vector<u16>(out.begin(), out.begin() + 6),
              (std::vector<u16>{10, 11, 12, 10, 15, 14}));
    planes.mCornerIndices.clear();
    ASSERT_EQ(squad_cull::WriteFacingCorners(none, planes, still, 10, out.data()), 6u);
    EXPECT_EQ(std::vector<u16>(out.begin(), out.begin() + 6),
              (std::vector<u16>{10, 11, 12, 13, 15, 14}));
}

// Every vector unit the renderers may use leaves out the same triangles and writes the same
// indices.
TEST(SquadCullUnitTest, EveryVectorUnitWritesTheSameIndices)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<float> spread(-800.0f, 800.0f);
    std::uniform_real_distribution<float> angle(0.0f, 6.2831853f);
    const TPose pose = RandomPose(&random);
    // Triangle counts that leave a part of a vector at the end.
    for (const u32 triangles : {TRIANGLES, 7u, 21u})
    {
        squad_cull::CPosePlanes planes;
        planes.Build(pose.vertices.data(), FLOATS, pose.indices.data(), triangles);
        const D3DXMATRIX m = ViewProjection(D3DXVECTOR3(0.0f, 900.0f, -1200.0f),
                                            D3DXVECTOR3(0.0f, 0.0f, 300.0f), 10.0f);
        const squad_cull::TCullView cullView = squad_cull::ViewOfMatrix(m, D3DCULL_CW);
        for (u32 man = 0; man < MEN; ++man)
        {
            const float a = angle(random);
            const squad_draw::TPlacement p{std::cos(a), std::sin(a), spread(random), 0.0f,
                                           spread(random) + 300.0f};
            std::vector<u16> widest;
            for (const squad_draw::eVectorUnit unit :
                 {squad_draw::eVectorUnitAVX512, squad_draw::eVectorUnitAVX,
                  squad_draw::eVectorUnitSSE2})
            {
                const squad_draw::eVectorUnit before = squad_draw::LimitVectorUnit(unit);
                std::vector<u16> out(triangles * 3 + squad_cull::CULLED_INDEX_SLACK);
                out.resize(squad_cull::WriteFacingTriangles(cullView, planes, p, BASE, out.data()));
                squad_draw::LimitVectorUnit(before);
                if (unit == squad_draw::eVectorUnitAVX512)
                {
                    widest = out;
                    continue;
                }
                ASSERT_EQ(out, widest) << "man " << man << " unit " << unit;
            }
        }
    }
}
} // namespace
