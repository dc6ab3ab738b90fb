// The ground triangles: clipping to a rectangle, vertical rays through the cell index (a ridge
// worked by hand, grazing rays, misses, overlapping triangles), the blended colour, the screen
// ray, and the index finding exactly what a search of every triangle finds.
#include "battle/ground_triangles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
struct TMesh
{
    std::vector<float> positions;
    std::vector<u32> colours;
    std::vector<u16> faces;

    u16 Vertex(float x, float y, float z, u32 colour = 0)
    {
        positions.insert(positions.end(), {x, y, z});
        colours.push_back(colour);
        return static_cast<u16>(colours.size() - 1);
    }
    void Face(u16 a, u16 b, u16 c) { faces.insert(faces.end(), {a, b, c}); }
    TGroundTriangles View() const
    {
        return {positions.data(), colours.data(), faces.data(), u32(faces.size() / 3)};
    }
};

// A ridge along z = -50 rising to height 100 from height 0 at z = 0 and z = -100, between
// x = 0 and x = 100: two faces on each slope.
TMesh Ridge()
{
    TMesh mesh;
    const u16 a = mesh.Vertex(0, 0, 0, 0x00FF0000);
    const u16 b = mesh.Vertex(100, 0, 0, 0x00FF0000);
    const u16 c = mesh.Vertex(0, 100, -50, 0x000000FF);
    const u16 d = mesh.Vertex(100, 100, -50, 0x000000FF);
    const u16 e = mesh.Vertex(0, 0, -100, 0x0000FF00);
    const u16 f = mesh.Vertex(100, 0, -100, 0x0000FF00);
    mesh.Face(a, b, d);
    mesh.Face(a, d, c);
    mesh.Face(c, d, f);
    mesh.Face(c, f, e);
    return mesh;
}

bool VerticalHeight(const TMesh& mesh, float x, float z, float* height, TGroundHit* found = nullptr)
{
    const TGroundTriangles view = mesh.View();
    CGroundRayIndex index(view);
    TGroundHit hit;
    if (!index.FindVerticalHit(view, x, z, &hit))
    {
        return false;
    }
    *height = GroundHitHeight(view, hit);
    if (found != nullptr)
    {
        *found = hit;
    }
    return true;
}

// The first hit in index order by trying every triangle, as the rays are defined.
bool LinearVerticalHit(const TGroundTriangles& view, float x, float z, TGroundHit* hit)
{
    const D3DXVECTOR3 origin(x, GROUND_RAY_START_HEIGHT, z);
    const D3DXVECTOR3 down(0, -1, 0);
    for (u32 face = 0; face < view.faceCount; ++face)
    {
        D3DXVECTOR3 p[3] = {GroundCorner(view, face, 0), GroundCorner(view, face, 1),
                            GroundCorner(view, face, 2)};
        const bool outside =
            (p[0].x > x && p[1].x > x && p[2].x > x) || (p[0].x < x && p[1].x < x && p[2].x < x) ||
            (p[0].z > z && p[1].z > z && p[2].z > z) || (p[0].z < z && p[1].z < z && p[2].z < z);
        if (!outside &&
            D3DXIntersectTri(&p[0], &p[1], &p[2], &origin, &down, &hit->u, &hit->v, nullptr))
        {
            hit->face = face;
            return true;
        }
    }
    return false;
}

// A small deterministic generator for the comparison meshes.
struct TLcg
{
    u32 state;
    float Next()
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 16777216.0f;
    }
};
} // namespace

TEST(GroundRay, RidgeHeightsWorkedByHand)
{
    const TMesh ridge = Ridge();
    float height = -1;
    // A quarter of the way up the near slope, and three quarters down the far one.
    ASSERT_TRUE(VerticalHeight(ridge, 30, -12.5f, &height));
    EXPECT_NEAR(height, 25.0f, 1e-3f);
    ASSERT_TRUE(VerticalHeight(ridge, 70, -87.5f, &height));
    EXPECT_NEAR(height, 25.0f, 1e-3f);
    // A ray that grazes the ridge line itself finds its top.
    ASSERT_TRUE(VerticalHeight(ridge, 41, -50, &height));
    EXPECT_NEAR(height, 100.0f, 1e-3f);
    // On the map's edge and at a corner.
    ASSERT_TRUE(VerticalHeight(ridge, 100, -25, &height));
    EXPECT_NEAR(height, 50.0f, 1e-3f);
    ASSERT_TRUE(VerticalHeight(ridge, 0, -100, &height));
    EXPECT_NEAR(height, 0.0f, 1e-3f);
}

TEST(GroundRay, RaysBesideTheGroundMiss)
{
    const TMesh ridge = Ridge();
    float height = -1;
    EXPECT_FALSE(VerticalHeight(ridge, 100.5f, -50, &height));
    EXPECT_FALSE(VerticalHeight(ridge, -0.01f, -50, &height));
    EXPECT_FALSE(VerticalHeight(ridge, 50, 1, &height));
    EXPECT_FALSE(VerticalHeight(ridge, 50, -101, &height));
    EXPECT_FALSE(VerticalHeight(ridge, NAN, -50, &height));
    EXPECT_FLOAT_EQ(height, -1);
}

TEST(GroundRay, EmptyGroundMissesEverywhere)
{
    const TMesh empty;
    float height = 0;
    EXPECT_FALSE(VerticalHeight(empty, 0, 0, &height));
}

TEST(GroundRay, FirstTriangleInIndexOrderWinsOverAHigherOne)
{
    TMesh mesh;
    // A low triangle listed first, a high one over it listed second.
    mesh.Face(mesh.Vertex(0, 5, 0), mesh.Vertex(64, 5, 0), mesh.Vertex(0, 5, -64));
    mesh.Face(mesh.Vertex(0, 50, 0), mesh.Vertex(64, 50, 0), mesh.Vertex(0, 50, -64));
    float height = 0;
    TGroundHit hit;
    ASSERT_TRUE(VerticalHeight(mesh, 10, -10, &height, &hit));
    EXPECT_EQ(hit.face, 0u);
    EXPECT_FLOAT_EQ(height, 5.0f);
}

TEST(GroundRay, ColourBlendsChannelsAndTruncates)
{
    const TMesh ridge = Ridge();
    const TGroundTriangles view = ridge.View();
    CGroundRayIndex index(view);
    TGroundHit hit;
    // Half way up the near slope: red and blue at one half each.
    ASSERT_TRUE(index.FindVerticalHit(view, 20, -25, &hit));
    EXPECT_EQ(GroundHitColour(view, hit), 0x007F007Fu);
}

TEST(GroundRay, IndexFindsWhatEveryTriangleFinds)
{
    // A jittered grid like a map's ground, and a soup of overlapping triangles.
    TMesh grid;
    TLcg random{7};
    const int cells = 24;
    for (int r = 0; r <= cells; ++r)
    {
        for (int c = 0; c <= cells; ++c)
        {
            grid.Vertex(64.0f * c, 300 * random.Next(), -64.0f * r);
        }
    }
    for (int r = 0; r < cells; ++r)
    {
        for (int c = 0; c < cells; ++c)
        {
            const u16 v = static_cast<u16>(r * (cells + 1) + c);
            grid.Face(v, static_cast<u16>(v + 1), static_cast<u16>(v + cells + 2));
            grid.Face(v, static_cast<u16>(v + cells + 2), static_cast<u16>(v + cells + 1));
        }
    }
    TMesh soup;
    for (int i = 0; i < 300; ++i)
    {
        const float x = 1000 * random.Next();
        const float z = -1000 * random.Next();
        soup.Face(soup.Vertex(x, 10 * random.Next(), z),
                  soup.Vertex(x + 200 * random.Next(), 10 * random.Next(), z - 30 * random.Next()),
                  soup.Vertex(x - 50 * random.Next(), 10 * random.Next(), z - 200 * random.Next()));
    }
    for (const TMesh* mesh : {&grid, &soup})
    {
        const TGroundTriangles view = mesh->View();
        CGroundRayIndex index(view);
        int hits = 0;
        for (int i = 0; i < 4000; ++i)
        {
            // Every fourth point lies on the grid's lines, where neighbouring faces meet.
            float x = -20 + 1600 * random.Next();
            float z = 20 - 1600 * random.Next();
            if (i % 4 == 0)
            {
                x = 64.0f * std::floor(x / 64);
                z = 64.0f * std::floor(z / 64);
            }
            TGroundHit expected;
            TGroundHit found;
            const bool linear = LinearVerticalHit(view, x, z, &expected);
            ASSERT_EQ(index.FindVerticalHit(view, x, z, &found), linear) << x << ", " << z;
            if (linear)
            {
                ++hits;
                EXPECT_EQ(found.face, expected.face);
                EXPECT_EQ(found.u, expected.u);
                EXPECT_EQ(found.v, expected.v);
            }
        }
        EXPECT_GT(hits, 500);
    }
}

TEST(GroundPick, SlantedRayMeetsTheFirstTriangle)
{
    const TMesh ridge = Ridge();
    D3DXVECTOR3 point;
    // From high above the near edge, looking along -z and down at 45 degrees.
    ASSERT_TRUE(
        IntersectGround(ridge.View(), D3DXVECTOR3(50, 150, 50), D3DXVECTOR3(0, -1, -1), &point));
    // The line y = 150 - t, z = 50 - t meets the near slope y = -2z at t = 250 / 3.
    EXPECT_NEAR(point.x, 50.0f, 1e-3f);
    EXPECT_NEAR(point.z, 50.0f - 250.0f / 3, 1e-3f);
    EXPECT_NEAR(point.y, 150.0f - 250.0f / 3, 1e-3f);
    EXPECT_FALSE(
        IntersectGround(ridge.View(), D3DXVECTOR3(50, 150, 50), D3DXVECTOR3(0, 1, 0), &point));
}

namespace
{
struct TClipCase
{
    const char* name;
    D3DXVECTOR3 triangle[3];
    int count;
    // The polygon's vertices in order (x, y, z), when count >= 3.
    std::vector<D3DXVECTOR3> polygon;
};

void PrintTo(const TClipCase& value, std::ostream* out)
{
    *out << value.name;
}

class ClipTest : public ::testing::TestWithParam<TClipCase>
{
};
} // namespace

// The rectangle 0 <= x <= 10, -10 <= z <= 0 in every case.
TEST_P(ClipTest, ClipsToTheRectangle)
{
    const TClipCase& value = GetParam();
    D3DXVECTOR3 polygon[CLIPPED_TRIANGLE_MAX_VERTICES];
    const int count = ClipTriangleToRect(value.triangle, polygon, 0, -10, 10, 0);
    ASSERT_EQ(count, value.count);
    for (int i = 0; i < count && i < int(value.polygon.size()); ++i)
    {
        EXPECT_NEAR(polygon[i].x, value.polygon[i].x, 1e-4f) << i;
        EXPECT_NEAR(polygon[i].y, value.polygon[i].y, 1e-4f) << i;
        EXPECT_NEAR(polygon[i].z, value.polygon[i].z, 1e-4f) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClipTest,
    ::testing::Values(TClipCase{"inside",
                                {{1, 1, -1}, {5, 2, -1}, {1, 3, -5}},
                                3,
                                {{1, 1, -1}, {5, 2, -1}, {1, 3, -5}}},
                      TClipCase{"on the boundary",
                                {{0, 0, 0}, {10, 0, 0}, {0, 0, -10}},
                                3,
                                {{0, 0, 0}, {10, 0, 0}, {0, 0, -10}}},
                      // Crossing x = 10: the cut points take their heights along the cut edges.
                      TClipCase{"across the right edge",
                                {{6, 0, -2}, {14, 8, -2}, {6, 0, -6}},
                                4,
                                {{6, 0, -2}, {10, 4, -2}, {10, 4, -4}, {6, 0, -6}}},
                      TClipCase{"outside", {{11, 0, -1}, {15, 0, -1}, {11, 0, -5}}, 0, {}},
                      TClipCase{
                          "touching at a vertex", {{10, 0, -5}, {15, 0, -1}, {15, 0, -9}}, 1, {}},
                      // A triangle around the whole rectangle is cut down to the rectangle itself.
                      TClipCase{"around",
                                {{-5, 0, 5}, {40, 0, 5}, {-5, 0, -40}},
                                4,
                                {{10, 0, 0}, {10, 0, -10}, {0, 0, -10}, {0, 0, 0}}},
                      // Corners cut off on all four sides give the most vertices.
                      TClipCase{"seven sides", {{-2, 0, -3}, {13, 0, 2}, {6, 0, -16}}, 7, {}}));

TEST(ClipTriangle, NeverMoreThanSevenVertices)
{
    TLcg random{11};
    for (int i = 0; i < 2000; ++i)
    {
        D3DXVECTOR3 triangle[3];
        for (D3DXVECTOR3& corner : triangle)
        {
            corner = D3DXVECTOR3(-10 + 30 * random.Next(), 0, 10 - 30 * random.Next());
        }
        D3DXVECTOR3 polygon[CLIPPED_TRIANGLE_MAX_VERTICES];
        const int count = ClipTriangleToRect(triangle, polygon, 0, -10, 10, 0);
        ASSERT_LE(count, CLIPPED_TRIANGLE_MAX_VERTICES);
        for (int k = 0; k < count; ++k)
        {
            EXPECT_GE(polygon[k].x, 0.0f);
            EXPECT_LE(polygon[k].x, 10.0f);
            EXPECT_GE(polygon[k].z, -10.0f);
            EXPECT_LE(polygon[k].z, 0.0f);
        }
    }
}
