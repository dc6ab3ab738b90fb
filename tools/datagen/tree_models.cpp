// The tree species of the battle forests and their textures, in "Data/TreeModels": three ".spt"
// species files (oak, pine and shrub, in that name order, which is the order the tree grids of
// the bundled maps number them in), the bark of each, the shared leaf and frond atlas, the
// shared billboard atlas whose pictures are drawn from the species' own generated trees, the
// self-shadow map and a flat normal map. Also the shadow and depth variants of the tree effect,
// written from "Data/Shaders/SpeedTree.fx". Everything is deterministic.
#include "datagen.h"
#include "tga_image.h"

#include "platform/speedtree/speedtree_rt.h"
#include "platform/speedtree/spt_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
// Writes three species files, then loads each one back and draws its computed geometry from eight
// directions into one billboard atlas. Quarter and BillboardRow tie text to pictures: the species
// texts print the same regions that LeafAtlas and DrawBillboardImage fill. The leaf, frond and
// billboard marks come down to Stroke and Disc, which overwrite pixels inside a rectangle.
// Variation in the drawing comes from Hash with fixed seeds, so a repeated run draws the same
// marks. GenerateTreeModels sets the order and stops at the first failure.
constexpr float PI = 3.14159265f;
constexpr int LEAF_ATLAS_SIZE = 512;
constexpr int BILLBOARD_ATLAS_SIZE = 1024;
constexpr int BILLBOARD_IMAGES = 8;
// 1024 / 8 = 128 pixels for each view; the species texts repeat the 8 as "IMAGES 8", so the two
// must change together.
constexpr int BILLBOARD_CELL_WIDTH = BILLBOARD_ATLAS_SIZE / BILLBOARD_IMAGES;
constexpr int BILLBOARD_CELL_HEIGHT = 256;
constexpr int BARK_SIZE = 256;
constexpr int SHADOW_SIZE = 256;
constexpr int NORMAL_SIZE = 64;
// The quarters of the leaf atlas, inset so that filtering never reaches a neighbour.
constexpr float INSET = 0.01f;

struct TSpecies
{
    const char* name;
    const char* bark;
    int billboardRow;
    const char* text; // the species file, with %s for the shared texture lines and regions
};

// Mixes the three inputs with wrapping unsigned arithmetic and keeps 24 bits, which a float holds
// exactly, so the result is at least 0 and below 1. The same inputs give the same value, so
// callers vary the last arguments to get separate numbers for one leaf or needle. All zeros give
// 0.
float Hash(int seed, int a, int b)
{
    uint32_t h = uint32_t(seed) * 2246822519u + uint32_t(a) * 374761393u + uint32_t(b) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return float((h ^ (h >> 16)) & 0xFFFFFF) / 16777216.0f;
}

uint32_t Mix(uint32_t a, uint32_t b, float t)
{
    auto channel = [&](int shift)
    {
        const float x = float((a >> shift) & 0xFF);
        const float y = float((b >> shift) & 0xFF);
        return uint32_t(std::clamp(x + (y - x) * t, 0.0f, 255.0f)) << shift;
    };
    return channel(24) | channel(16) | channel(8) | channel(0);
}

// A disc clipped to a rectangle of the image.
void Disc(TImage& image, float cx, float cy, float radius, uint32_t colour, int x0, int y0, int x1,
          int y1)
{
    // Scans only the disc's bounding box cut to the rectangle, whose right and bottom edges are
    // excluded. The rectangle must lie within the image, since At does not check its arguments.
    const int left = std::max(x0, int(cx - radius));
    const int right = std::min(x1 - 1, int(cx + radius) + 1);
    const int top = std::max(y0, int(cy - radius));
    const int bottom = std::min(y1 - 1, int(cy + radius) + 1);
    for (int y = top; y <= bottom; ++y)
    {
        for (int x = left; x <= right; ++x)
        {
            const float dx = x + 0.5f - cx;
            const float dy = y + 0.5f - cy;
            if (dx * dx + dy * dy <= radius * radius)
            {
                image.At(x, y) = colour;
            }
        }
    }
}

// A thick line clipped to a rectangle, as discs along it.
void Stroke(TImage& image, float ax, float ay, float bx, float by, float width, uint32_t colour,
            int x0, int y0, int x1, int y1)
{
    const float length = std::hypot(bx - ax, by - ay);
    // Steps of about 0.4 of the width make the discs overlap into a solid line, and the 0.5 floor
    // limits the count for very thin lines. Width 5 over length 20 gives 10 steps, so 11 discs 2
    // pixels apart. At least one step keeps the division below valid when both ends meet, which is
    // how a leaf mark becomes a plain disc.
    const int steps = std::max(1, int(length / std::max(0.5f, width * 0.4f)));
    for (int i = 0; i <= steps; ++i)
    {
        const float t = float(i) / steps;
        Disc(image, ax + (bx - ax) * t, ay + (by - ay) * t, width * 0.5f, colour, x0, y0, x1, y1);
    }
}

// Each pixel gets a dark-to-light weight from a sine across the image with a period of 32 pixels,
// so 8 furrows fit the 256 pixel width. Noise takes a fifth of the weight to break up the smooth
// bands.
TImage Bark(uint32_t light, uint32_t dark, int seed, bool plates)
{
    TImage image = MakeImage(BARK_SIZE, 0xFF000000);
    for (int y = 0; y < BARK_SIZE; ++y)
    {
        for (int x = 0; x < BARK_SIZE; ++x)
        {
            // Furrows run along the trunk (image columns), wavering with the height.
            const float waver = 6.0f * std::sin(y * 0.05f + Hash(seed, x / 32, 0) * 6.0f);
            const float furrow = 0.5f + 0.5f * std::sin((x + waver) * 2.0f * PI / 32.0f);
            // The power shapes the ridges: at furrow 0.25 plates give 0.5, so light areas are
            // broad with narrow cracks, while the other bark gives 0.0625 and keeps wide dark
            // furrows.
            float t = std::pow(furrow, plates ? 0.5f : 2.0f);
            // Darkens the crests in a checker of 32 by 24 pixel blocks, which breaks the ridges
            // into plates.
            if (plates && (y / 24 + x / 32) % 2 == 0 && furrow > 0.8f)
            {
                t *= 0.7f;
            }
            t = t * 0.8f + 0.2f * Hash(seed, x, y);
            image.At(x, y) = Mix(dark, light, t);
        }
    }
    return image;
}

// A spray of small leaves in one atlas quarter (pixel rectangle), transparent round it.
void LeafCluster(TImage& image, int x0, int y0, int x1, int y1, uint32_t light, uint32_t dark,
                 int leaves, float leafSize, int seed)
{
    const float cx = (x0 + x1) * 0.5f;
    const float cy = (y0 + y1) * 0.5f;
    const float reach = (x1 - x0) * 0.42f;
    const uint32_t twig = 0xFF4A3A26;
    for (int i = 0; i < 5; ++i)
    {
        // Five steps of 1.25 radians come to about one full turn, so the twigs spread all round.
        // They are drawn before the leaves, which cover them.
        const float a = i * 1.25f + Hash(seed, i, 9);
        Stroke(image, cx, cy + reach * 0.6f, cx + std::cos(a) * reach * 0.8f,
               cy + std::sin(a) * reach * 0.8f - reach * 0.2f, 2.0f, twig, x0, y0, x1, y1);
    }
    for (int i = 0; i < leaves; ++i)
    {
        const float a = Hash(seed, i, 1) * 2.0f * PI;
        // The square root spreads leaves evenly over the area; the plain hash would crowd them at
        // the centre.
        const float r = std::sqrt(Hash(seed, i, 2)) * reach;
        const float x = cx + std::cos(a) * r;
        const float y = cy + std::sin(a) * r * 0.9f;
        // Leaves at the top and the edge are lit; the lower inside is in shade.
        const float lit = std::clamp(
            0.55f + 0.35f * (cy - y) / reach + 0.3f * (Hash(seed, i, 3) - 0.5f), 0.0f, 1.0f);
        const uint32_t colour = Mix(dark, light, lit);
        const float size = leafSize * (0.7f + 0.6f * Hash(seed, i, 4));
        const float angle = Hash(seed, i, 5) * PI;
        Stroke(image, x - std::cos(angle) * size, y - std::sin(angle) * size,
               x + std::cos(angle) * size, y + std::sin(angle) * size, size * 1.1f, colour, x0, y0,
               x1, y1);
    }
}

// A conifer frond: a stem up the middle of the quarter (its base at the bottom), needles to
// both sides, shorter toward the tip.
void PineFrond(TImage& image, int x0, int y0, int x1, int y1, int seed)
{
    const float cx = (x0 + x1) * 0.5f;
    const float height = float(y1 - y0);
    const float halfWidth = (x1 - x0) * 0.46f;
    Stroke(image, cx, y1 - 4.0f, cx, y0 + 6.0f, 3.0f, 0xFF4A3A24, x0, y0, x1, y1);
    for (int i = 0; i < 90; ++i)
    {
        const float t = i / 90.0f;
        // Image rows grow downward, so y falls as t rises from the base to the tip.
        const float y = y1 - 6.0f - t * (height - 14.0f);
        const float side = (i % 2 == 0) ? 1.0f : -1.0f;
        // The taper brings the last needle to about 0.41 of the first, and the hash varies each by
        // 0.8 to 1.1.
        const float length = halfWidth * (1.0f - 0.6f * t) * (0.8f + 0.3f * Hash(seed, i, 1));
        const uint32_t colour = Mix(0xFF1E3A1E, 0xFF4C7A3A, 0.3f + 0.6f * Hash(seed, i, 2));
        Stroke(image, cx, y, cx + side * length, y - length * 0.35f, 3.0f, colour, x0, y0, x1, y1);
        Stroke(image, cx, y, cx + side * length * 0.7f, y - length * 0.75f, 2.5f,
               Shade(colour, 0.85f), x0, y0, x1, y1);
    }
}

struct TRegionPixels
{
    int x0, y0, x1, y1;
};

// The pixel rectangle of an atlas region (t rising from the bottom).
TRegionPixels Pixels(const TSptRegion& region, int size)
{
    // Image rows run from the top while v rises from the bottom, so v1 gives the top row.
    // Quarter(0, 0) at 512 pixels becomes 5, 5 to 250, 250.
    return {int(region.u0 * size), int((1.0f - region.v1) * size), int(region.u1 * size),
            int((1.0f - region.v0) * size)};
}

// Row 0 is the upper half of the picture, so its v is the larger: Quarter(0, 0) is u 0.01 to 0.49,
// v 0.51 to 0.99. LeafAtlas and the species texts both call this, so moving a quarter moves the
// drawing and the reference together.
TSptRegion Quarter(int column, int row)
{
    return {column * 0.5f + INSET, 0.5f - row * 0.5f + INSET, column * 0.5f + 0.5f - INSET,
            1.0f - row * 0.5f - INSET};
}

std::string RegionText(const TSptRegion& r)
{
    char text[96];
    snprintf(text, sizeof(text), "%.4f %.4f %.4f %.4f", r.u0, r.v0, r.u1, r.v1);
    return text;
}

TSptRegion BillboardRow(int row)
{
    const float height = float(BILLBOARD_CELL_HEIGHT) / BILLBOARD_ATLAS_SIZE;
    // Row 0 covers v 0.75 to 1, the top 256 pixel rows, which is where GenerateTreeModels draws
    // the species of row 0.
    return {0.0f, 1.0f - height * (row + 1), 1.0f, 1.0f - height * row};
}

// These names must match the files GenerateTreeModels writes at its end.
const char* const SHARED_TEXTURES = "COMPOSITE leaves.tga\n"
                                    "COMPOSITE_NORMAL flat_normal.tga\n"
                                    "BILLBOARD billboards.tga\n"
                                    "BILLBOARD_NORMAL flat_normal.tga\n"
                                    "SELF_SHADOW self_shadow.tga\n";

std::string OakText()
{
    // The two CARD regions are the upper quarters of the leaf atlas, and the billboard region is
    // row 0. That row must agree with the one listed for the file in GenerateTreeModels.
    return std::string(
               "# A broadleaf tree: a stout trunk, a round crown of two branch levels\n"
               "# and leaf clusters at the twigs.\n"
               "[TREE]\nSEED 7\nSIZE 520\nSIZE_VARIANCE 60\n"
               "[TRUNK]\nRADIUS 16\nTAPER 0.45\nSIDES 8\nSEGMENTS 6\nBEND 0.06\n"
               "CROWN_START 0.3\nBARK_REPEAT 3\n"
               "[BRANCHES]\nLEVELS 2\nCOUNT 11\nCHILDREN 5\nLENGTH 0.42\nCHILD_LENGTH 0.55\n"
               "ANGLE 58\nCHILD_ANGLE 40\nDROOP 0.12\nCONICAL 0\nRADIUS 0.45\nSIDES 5\n"
               "[LEAVES]\nPER_TIP 4\nSIZE 92\nASPECT 1\nSPREAD 34\nCARD ") +
           RegionText(Quarter(0, 0)) + "\nCARD " + RegionText(Quarter(1, 0)) +
           "\nROCK_SCALE 1\nRUSTLE_SCALE 1\n"
           "[LOD]\nBRANCH_LEVELS 4\nFROND_LEVELS 1\nLEAF_LEVELS 4\n"
           "[BILLBOARD]\nIMAGES 8\nREGION " +
           RegionText(BillboardRow(0)) +
           "\nALPHA 84\n"
           "[MATERIAL]\nBRANCH_DIFFUSE 0.85 0.8 0.75\nBRANCH_AMBIENT 0.45 0.42 0.4\n"
           "LEAF_DIFFUSE 0.8 0.85 0.75\nLEAF_AMBIENT 0.5 0.55 0.45\nSHININESS 5\n"
           "LIGHT_SCALARS 1 1 1 1 0.9 1 1 0.5\nLEAF_LIGHTING_ADJUST 0.6\n"
           "[TEXTURES]\nBRANCH oak_bark.tga\n" +
           SHARED_TEXTURES;
}

std::string PineText()
{
    return std::string("# A conifer: a straight trunk to the top, whorls of drooping branches\n"
                       "# that shorten toward the tip, clothed in needle fronds.\n"
                       "[TREE]\nSEED 11\nSIZE 640\nSIZE_VARIANCE 80\n"
                       "[TRUNK]\nRADIUS 12\nTAPER 0.15\nSIDES 7\nSEGMENTS 6\nBEND 0.02\n"
                       "CROWN_START 0.18\nBARK_REPEAT 4\n"
                       "[BRANCHES]\nLEVELS 1\nCOUNT 40\nCHILDREN 0\nLENGTH 0.3\nCHILD_LENGTH 0.5\n"
                       "ANGLE 100\nCHILD_ANGLE 40\nDROOP 0.25\nCONICAL 1\nRADIUS 0.3\nSIDES 4\n"
                       "[FRONDS]\nLEVEL 1\nWIDTH 0.75\nREGION ") +
           RegionText(Quarter(0, 1)) +
           "\n[LEAVES]\nPER_TIP 0\n"
           "[LOD]\nBRANCH_LEVELS 2\nFROND_LEVELS 3\nLEAF_LEVELS 1\n"
           "[BILLBOARD]\nIMAGES 8\nREGION " +
           RegionText(BillboardRow(1)) +
           "\nALPHA 84\n"
           "[MATERIAL]\nBRANCH_DIFFUSE 0.8 0.72 0.65\nBRANCH_AMBIENT 0.42 0.38 0.35\n"
           "FROND_DIFFUSE 0.8 0.85 0.8\nFROND_AMBIENT 0.45 0.5 0.45\nSHININESS 5\n"
           "LIGHT_SCALARS 1 1 1 1 0.9 1 1 0.5\nLEAF_LIGHTING_ADJUST 0.5\n"
           "[TEXTURES]\nBRANCH pine_bark.tga\n" +
           SHARED_TEXTURES;
}

std::string ShrubText()
{
    return std::string("# A bush: a short stem that branches at once, thick with folded leaves.\n"
                       "[TREE]\nSEED 3\nSIZE 150\nSIZE_VARIANCE 30\n"
                       "[TRUNK]\nRADIUS 5\nTAPER 0.5\nSIDES 5\nSEGMENTS 2\nBEND 0.1\n"
                       "CROWN_START 0.05\nBARK_REPEAT 1\n"
                       "[BRANCHES]\nLEVELS 1\nCOUNT 9\nCHILDREN 0\nLENGTH 0.75\nCHILD_LENGTH 0.5\n"
                       "ANGLE 50\nCHILD_ANGLE 40\nDROOP 0.05\nCONICAL 0\nRADIUS 0.6\nSIDES 4\n"
                       "[LEAVES]\nPER_TIP 14\nSIZE 38\nASPECT 1\nSPREAD 26\nMESH 1\nCARD ") +
           RegionText(Quarter(1, 1)) +
           "\nROCK_SCALE 1.5\nRUSTLE_SCALE 1.5\n"
           "[LOD]\nBRANCH_LEVELS 2\nFROND_LEVELS 1\nLEAF_LEVELS 2\n"
           "[BILLBOARD]\nIMAGES 8\nREGION " +
           RegionText(BillboardRow(2)) +
           "\nALPHA 84\n"
           "[MATERIAL]\nBRANCH_DIFFUSE 0.8 0.75 0.7\nBRANCH_AMBIENT 0.4 0.4 0.4\n"
           "LEAF_DIFFUSE 0.85 0.9 0.75\nLEAF_AMBIENT 0.5 0.55 0.45\nSHININESS 5\n"
           "LIGHT_SCALARS 1 1 1 1 0.9 1 1 0.5\nLEAF_LIGHTING_ADJUST 0.6\n"
           "[TEXTURES]\nBRANCH oak_bark.tga\n" +
           SHARED_TEXTURES;
}

TImage LeafAtlas()
{
    // Starts fully transparent; the marks are opaque, so alpha cuts out the leaves.
    TImage atlas = MakeImage(LEAF_ATLAS_SIZE, 0x00000000);
    const TRegionPixels a = Pixels(Quarter(0, 0), LEAF_ATLAS_SIZE);
    LeafCluster(atlas, a.x0, a.y0, a.x1, a.y1, 0xFF6E9A3C, 0xFF1F4416, 180, 9.0f, 1);
    const TRegionPixels b = Pixels(Quarter(1, 0), LEAF_ATLAS_SIZE);
    LeafCluster(atlas, b.x0, b.y0, b.x1, b.y1, 0xFF7FA548, 0xFF2A4C1A, 160, 10.0f, 2);
    const TRegionPixels c = Pixels(Quarter(0, 1), LEAF_ATLAS_SIZE);
    PineFrond(atlas, c.x0, c.y0, c.x1, c.y1, 3);
    const TRegionPixels d = Pixels(Quarter(1, 1), LEAF_ATLAS_SIZE);
    // Each picture must stay in the quarter its species text names: a and b for the oak, c for the
    // pine, d for the shrub.
    LeafCluster(atlas, d.x0, d.y0, d.x1, d.y1, 0xFF8CB050, 0xFF35561E, 220, 7.0f, 4);
    return atlas;
}

// A primitive of a billboard picture, drawn far to near.
struct TMark
{
    float depth;
    float ax, ay, bx, by;
    float width;
    uint32_t colour;
};

// Draws the species' own tree into one image of the billboard atlas, seen from the azimuth.
void DrawBillboardImage(const CSpeedTreeRT& tree, const TSptDescription& species, float azimuth,
                        TImage& atlas, int cellX, int cellY)
{
    SSpeedTreeGeometry g;
    tree.GetGeometry(&g, SpeedTree_AllGeometry);
    // The two axes lie in the ground plane at right angles: right places a point across the
    // picture, and view measures depth, growing away from the viewer. At azimuth 0, right is +z
    // and view is +x.
    const float right[3] = {std::sin(azimuth), 0.0f, std::cos(azimuth)};
    const float view[3] = {std::cos(azimuth), 0.0f, -std::sin(azimuth)};
    const float halfWidth = g.mBillboard.mWidth * 0.5f;
    // Keeps the divisions by the height below valid for a tree with no height.
    const float top = std::max(g.mBillboard.mHeight, 1.0f);
    auto toX = [&](const float* p)
    {
        // Shifts a point from -halfWidth..halfWidth to 0..1, then scales it to the cell: the
        // tree's axis lands 64 pixels into the 128.
        return cellX + (p[0] * right[0] + p[2] * right[2] + halfWidth) / (2 * halfWidth) *
                           BILLBOARD_CELL_WIDTH;
    };
    // Turns the height over: the ground is at the cell's bottom edge, the top of the tree at its
    // upper edge.
    auto toY = [&](const float* p) { return cellY + (1.0f - p[1] / top) * BILLBOARD_CELL_HEIGHT; };
    auto depthOf = [&](const float* p) { return p[0] * view[0] + p[2] * view[2]; };
    const float pixelsPerUnit = BILLBOARD_CELL_WIDTH / (2 * halfWidth);
    std::vector<TMark> marks;
    // Limbs: each strip's neighbouring vertices of one ring side form its outline; drawing the
    // segments between consecutive rings of a tube as strokes is enough at this size.
    const SSpeedTreeGeometry::SIndexed& b = g.mBranches;
    const uint32_t bark = species.frondLevel != 0 ? 0xFF4A3426 : 0xFF56463A;
    if (!b.mStrips.empty() && !b.mStrips[0].empty())
    {
        const TreeVector<s32>& strip = b.mStrips[0][0];
        for (size_t i = 0; i + 2 < strip.size(); i += 2)
        {
            const float* p = &b.mCoords[strip[i] * 3];
            const float* q = &b.mCoords[strip[i + 1] * 3];
            const float length = std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
            // Skips pairs that are not a limb segment: a repeated index, or a jump of more than
            // half the tree's height, which would draw a long bar across the picture.
            if (length > top * 0.5f || strip[i] == strip[i + 1])
            {
                continue;
            }
            marks.push_back({(depthOf(p) + depthOf(q)) * 0.5f, toX(p), toY(p), toX(q), toY(q),
                             std::max(1.0f, 2.5f * pixelsPerUnit * species.trunkRadius * 0.3f),
                             Shade(bark, 0.8f + 0.2f * (q[1] / top))});
        }
    }
    const SSpeedTreeGeometry::SIndexed& f = g.mFronds;
    for (size_t v = 0; v + 1 < static_cast<size_t>(f.mVertexCount); v += 2)
    {
        const float* p = &f.mCoords[v * 3];
        const float* q = &f.mCoords[(v + 1) * 3];
        const float lit = 0.55f + 0.45f * std::clamp((p[1] / top), 0.0f, 1.0f);
        marks.push_back({(depthOf(p) + depthOf(q)) * 0.5f, toX(p), toY(p), toX(q), toY(q),
                         std::max(2.0f, 40.0f * pixelsPerUnit), Mix(0xFF15301A, 0xFF3E6A36, lit)});
    }
    if (!g.mLeaves.empty())
    {
        const SSpeedTreeGeometry::SLeafLod& leaves = g.mLeaves[0];
        const float crownY = top * 0.6f;
        for (int i = 0; i < leaves.mLeafCount; ++i)
        {
            const float* c = &leaves.mCentres[i * 3];
            // Raises the light for leaves above 0.6 of the height and for those on the viewer's
            // side, whose depth is negative.
            const float outward = (c[1] - crownY) / top - depthOf(c) / (2 * halfWidth);
            // The hash takes only the leaf number, so a leaf keeps its variation in all eight
            // views.
            const float lit =
                std::clamp(0.5f + outward + 0.2f * (Hash(5, i, 0) - 0.5f), 0.0f, 1.0f);
            const uint32_t light = species.leafMesh ? 0xFF7EA64A : 0xFF6A943A;
            const uint32_t dark = species.leafMesh ? 0xFF2E4C1C : 0xFF1C3A14;
            const float radius = species.leafSize * 0.42f * pixelsPerUnit;
            marks.push_back(
                {depthOf(c), toX(c), toY(c), toX(c), toY(c), 2 * radius, Mix(dark, light, lit)});
        }
    }
    // The farthest first (largest depth along the view).
    std::sort(marks.begin(), marks.end(),
              [](const TMark& a, const TMark& m) { return a.depth > m.depth; });
    const int x1 = cellX + BILLBOARD_CELL_WIDTH;
    const int y1 = cellY + BILLBOARD_CELL_HEIGHT;
    for (const TMark& mark : marks)
    {
        // The one-pixel margin on each side stays transparent, so neighbouring views in the atlas
        // do not touch.
        Stroke(atlas, mark.ax, mark.ay, mark.bx, mark.by, mark.width, mark.colour, cellX + 1,
               cellY + 1, x1 - 1, y1 - 1);
    }
}

TImage SelfShadow()
{
    TImage image = MakeImage(SHADOW_SIZE, 0xFFFFFFFF);
    for (int y = 0; y < SHADOW_SIZE; ++y)
    {
        for (int x = 0; x < SHADOW_SIZE; ++x)
        {
            float shade = 0.0f;
            for (int octave = 0; octave < 3; ++octave)
            {
                // Each octave doubles the frequency and halves the weight: 0.05, 0.1 and 0.2 at 1,
                // 0.5 and 0.25.
                const float f = 0.05f * (1 << octave);
                shade += std::sin(x * f + Hash(1, octave, 0) * 6) *
                         std::sin(y * f + Hash(2, octave, 0) * 6) / (1 << octave);
            }
            // The weights add up to 1.75, so the sum is clamped; v then stays within 160 to 240, a
            // mild shade.
            const int v = int(200 + 40 * std::clamp(shade, -1.0f, 1.0f));
            image.At(x, y) = Argb(255, v, v, v);
        }
    }
    return image;
}

bool WriteImage(const TDataGenContext& context, const char* name, const TImage& image)
{
    return WriteOutputFile(context.mOutput / "data" / "TreeModels" / name, EncodeTga(image));
}

// The two variants of the tree effect, which differ from it only in their mode.
bool WriteEffectVariants(const TDataGenContext& context)
{
    std::string source;
    if (!ReadSourceFile(context.mSource / "data" / "Shaders" / "SpeedTree.fx", &source))
    {
        return DataGenError("cannot read the tree effect data/Shaders/SpeedTree.fx");
    }
    const std::string line = "float gTreeEffectMode = 0;";
    // The whole line must match exactly, spaces included; a source without it fails here rather
    // than yielding variants left in the wrong mode.
    const size_t at = source.find(line);
    if (at == std::string::npos)
    {
        return DataGenError("the tree effect has no gTreeEffectMode line");
    }
    std::string shadow = source;
    shadow.replace(at, line.size(), "float gTreeEffectMode = 1;");
    // Starts again from the source, so the offset still holds and the shadow mode is not carried
    // over.
    std::string depth = source;
    depth.replace(at, line.size(), "float gTreeEffectMode = 2;");
    return WriteOutputFile(context.mOutput / "data" / "Shaders" / "ShadowSpeedTree.fx", shadow) &&
           WriteOutputFile(context.mOutput / "data" / "DepthShaders" / "SpeedTree.fx", depth);
}
} // namespace

bool GenerateTreeModels(const TDataGenContext& context)
{
    const std::filesystem::path folder = context.mOutput / "data" / "TreeModels";
    const struct
    {
        const char* file;
        std::string text;
        // The row in the billboard atlas; it must match the BillboardRow in the species text.
        int row;
    } species[] = {
        {"oak.spt", OakText(), 0}, {"pine.spt", PineText(), 1}, {"shrub.spt", ShrubText(), 2}};
    TImage billboards = MakeImage(BILLBOARD_ATLAS_SIZE, 0x00000000);
    for (const auto& s : species)
    {
        // The file is written first because LoadTree reads it back from the output folder.
        if (!WriteOutputFile(folder / s.file, s.text))
        {
            return false;
        }
        CSpeedTreeRT tree;
        const std::string path = (folder / s.file).string();
        if (!tree.LoadTree(path.c_str()) || !tree.Compute(nullptr, 1, true))
        {
            return DataGenError(std::string("tree species ") + s.file + ": " +
                                CSpeedTreeRT::GetCurrentError());
        }
        for (int image = 0; image < BILLBOARD_IMAGES; ++image)
        {
            // Views are 45 degrees apart: image 2 is seen from 90 degrees and starts at x = 256.
            DrawBillboardImage(tree, *tree.GetDescription(), 2.0f * PI * image / BILLBOARD_IMAGES,
                               billboards, image * BILLBOARD_CELL_WIDTH,
                               s.row * BILLBOARD_CELL_HEIGHT);
        }
    }
    // 128, 128, 255 is the usual encoding of a normal pointing straight out of the surface, so the
    // map adds no relief.
    TImage normal = MakeImage(NORMAL_SIZE, Argb(255, 128, 128, 255));
    // The billboard atlas is saved only after the loop, since each species adds its row. The chain
    // stops at the first write that fails.
    return WriteImage(context, "billboards.tga", billboards) &&
           WriteImage(context, "leaves.tga", LeafAtlas()) &&
           WriteImage(context, "oak_bark.tga", Bark(0xFF7A6A58, 0xFF2E241C, 1, false)) &&
           WriteImage(context, "pine_bark.tga", Bark(0xFF8A5A3E, 0xFF3A2418, 2, true)) &&
           WriteImage(context, "self_shadow.tga", SelfShadow()) &&
           WriteImage(context, "flat_normal.tga", normal) && WriteEffectVariants(context);
}
