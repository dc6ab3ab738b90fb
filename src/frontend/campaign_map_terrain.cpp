// The campaign map's ground: the pickable terrain mesh (a grid over the heights image, or the
// GROUND meshes of the map model), the ground heights of a map model's campaign with their cache
// "heights.dat" (width x height little-endian floats, row by row from the top, no header),
// vertical ground rays, and the pick of the map pixel under the pointer.
#include "campaign/campaign.h"
#include "engine/granny_mesh.h"
#include "engine/mesh.h"
#include "engine/texture_cache.h"
#include "frontend/campaign_map_view.h"
#include "kernel/report.h"
#include "kernel/shell_state.h"
#include "platform/d3dx9/d3dx9math.h"
#include "platform/win32/crt.h"
#include "platform/win32/files.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
// Counts the letters of "GROUND" for the _strnicmp in BuildModelTerrain, so case does not matter
// and a name such as ground_02 matches too.
constexpr u32 GROUND_PREFIX_LENGTH = 6;
// World height at which GetGroundHeight starts its rays. They run downwards, so ground above this
// height would not be met.
constexpr float RAY_START_HEIGHT = 1000000.0f;
// In map pixels to each side, so the last ring of SnapHoveredPixel spans 19 x 19 pixels.
constexpr s32 SNAP_RADIUS = 9;
constexpr u32 WHITE = 0xFFFFFFFFu;
// Three rows of an identity rotation followed by a zero translation, so GetWorldVertices leaves
// the model where it was built.
constexpr float MODEL_IDENTITY[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

// Goes through the face's index to the position stream, three floats to a vertex. Nothing is range
// checked: face must be below mFaceCount and corner below 3.
D3DXVECTOR3 Corner(const CVMesh& mesh, u32 face, u32 corner)
{
    const float* p = &mesh.mPositionStream[3 * size_t(mesh.mFaces[3 * face + corner])];
    return D3DXVECTOR3(p[0], p[1], p[2]);
}

// The step between the grid's vertices that keeps a mesh of 16-bit indices within reach.
s32 GridStep(s32 width, s32 height)
{
    // A map that fits keeps step 1, which is one vertex for each pixel.
    s32 step = 1;
    while (u64((width + step - 1) / step) * u64((height + step - 1) / step) > MESH_MAX_VERTICES)
    {
        ++step;
    }
    return step;
}

// The grid's samples along one side: every step-th pixel and the last one.
std::vector<s32> GridSamples(s32 size, s32 step)
{
    std::vector<s32> samples;
    for (s32 i = 0; i < size; i += step)
    {
        samples.push_back(i);
    }
    // Without the last pixel the ground would end short of the map's far edge. Size 10 at step 4
    // gives 0, 4, 8 and then 9, so the last cell may be narrower than the others.
    if (samples.empty() || samples.back() != size - 1)
    {
        samples.push_back(size - 1);
    }
    return samples;
}
} // namespace

// The pointer is cleared because GetGroundHeight and PickGround take null as "no ground", and
// LoadCampaign builds a terrain only while it is null.
void CUIGameView::FreeTerrain()
{
    delete mTerrain;
    mTerrain = nullptr;
}

// mMapModel decides which ground is built, so a campaign's model has to be loaded before this
// call. rebuildHeights matters to a map model only; the flat ground takes its heights as the
// campaign holds them.
void CUIGameView::BuildTerrain(bool rebuildHeights)
{
    FreeTerrain();
    mTerrain = new CVMesh();
    if (mMapModel != nullptr)
    {
        BuildModelTerrain(rebuildHeights);
    }
    else
    {
        BuildFlatTerrain();
    }
}

// A campaign without a map model: a grid over the heights image with the map texture. An image
// of more pixels than 16-bit indices reach is sampled at a coarser step.
void CUIGameView::BuildFlatTerrain()
{
    char path[MAX_PATH];
    _snprintf(path, sizeof(path), GAMEVIEW_MAP_TEXTURE, gCampaign->mFolder);
    PushTexturePath("");
    mMapTexture = GetTexture(path, 0, -1, false);
    PopTexturePath();
    const s32 step = GridStep(mMapWidth, mMapHeight);
    if (step > 1)
    {
        LogWarning("The campaign map %s has %d x %d pixels; its ground takes every %dth", path,
                   mMapWidth, mMapHeight, step);
    }
    const std::vector<s32> xs = GridSamples(mMapWidth, step);
    const std::vector<s32> ys = GridSamples(mMapHeight, step);
    const u32 columns = u32(xs.size());
    const u32 rows = u32(ys.size());
    mTerrain->SetVertexCount(columns * rows, MESH_STREAM_TEXCOORDS | MESH_STREAM_COLOURS);
    // Divides by size - 1 so that the last pixel lands on texture coordinate 1: on a map 101
    // pixels wide, pixel 50 gets 0.5 and pixel 100 gets 1. A side of one pixel gets 0 instead of a
    // division by zero.
    const float uScale = mMapWidth > 1 ? 1.0f / float(mMapWidth - 1) : 0.0f;
    const float vScale = mMapHeight > 1 ? 1.0f / float(mMapHeight - 1) : 0.0f;
    for (u32 row = 0; row < rows; ++row)
    {
        for (u32 column = 0; column < columns; ++column)
        {
            const u32 i = row * columns + column;
            const s32 x = xs[column];
            const s32 y = ys[row];
            // The heights keep the image's full resolution whatever the step, so the index uses
            // the map's width and not the grid's column count.
            const float h = gCampaign->mHeights[size_t(y) * size_t(mMapWidth) + size_t(x)];
            // Map pixel (x, y) stands at world x and z = -y, since rows run down the image.
            // PickGround and the callers of GetGroundHeight rely on the same change of sign.
            mTerrain->mPositionStream[3 * i] = float(x);
            mTerrain->mPositionStream[3 * i + 1] = h * GAMEVIEW_HEIGHT_SCALE;
            mTerrain->mPositionStream[3 * i + 2] = -float(y);
            mTerrain->mColourStream[i] = WHITE;
            mTerrain->mTexCoordStream[2 * i] = float(x) * uScale;
            mTerrain->mTexCoordStream[2 * i + 1] = float(y) * vScale;
        }
    }
    // A single row or column of samples encloses no cell. A grid of 3 x 2 samples has 2 cells and
    // so 4 faces.
    const u32 cells = columns > 1 && rows > 1 ? (columns - 1) * (rows - 1) : 0;
    mTerrain->SetFaceCount(2 * cells);
    u32 face = 0;
    for (u32 row = 0; row + 1 < rows; ++row)
    {
        for (u32 column = 0; column + 1 < columns; ++column)
        {
            const u32 i = row * columns + column;
            // Both triangles share the diagonal from i to the vertex one row down and one column
            // right. With 3 columns, cell 0 gives (0, 4, 1) and (0, 3, 4), which run the same way
            // round.
            const u32 faces[2][3] = {{i, i + columns + 1, i + 1},
                                     {i, i + columns, i + columns + 1}};
            for (const auto& corners : faces)
            {
                for (u32 c = 0; c < 3; ++c)
                {
                    mTerrain->mFaces[3 * face + c] = u16(corners[c]);
                }
                mTerrain->mFaceTextures[face] = mMapTexture;
                ++face;
            }
        }
    }
    mTerrain->mFlags |= MESH_FLAG_UNLIT | MESH_FLAG_NOOPTIMISE;
    mTerrain->Upload();
}

// A campaign with a map model: its GROUND meshes, posed, are the terrain; the heights come from
// rays at it, or from the cache when that is newer than the model.
void CUIGameView::BuildModelTerrain(bool rebuildHeights)
{
    TGrannyMeshRec* records = nullptr;
    u32 drawableVertices = 0;
    u32 drawableMeshes = 0;
    for (u32 m = 0; m < mMapModel->mModelCount; ++m)
    {
        const TGrannyModelRec& model = mMapModel->mModels[m];
        for (u32 j = 0; j < model.numMeshes; ++j)
        {
            // Meshes whose name starts with '#' are left out of both counts. These counts size the
            // vertex buffer and bound the walk over the records, so they have to agree with what
            // GetWorldVertices writes.
            if (model.meshes[j].grannyMesh->Name[0] != '#')
            {
                drawableVertices += model.meshes[j].numVertices;
                ++drawableMeshes;
            }
        }
    }
    // Such a model leaves before the heights are touched: the cache is neither read nor written,
    // and nothing is uploaded.
    if (drawableVertices > MESH_MAX_VERTICES)
    {
        LogWarning("The campaign map model of %s has %u vertices, more than its ground can take",
                   gCampaign->mFolder, drawableVertices);
        return;
    }
    const u32 dwords = mMapModel->mVertexDwords;
    // The extra float keeps the vector from being empty when there is no drawable vertex, so
    // data() still points at storage.
    std::vector<float> vertices(size_t(drawableVertices) * dwords + 1);
    mMapModel->GetWorldVertices(MODEL_IDENTITY, 0.0f, vertices.data(), &records, 0, nullptr);
    const u16* indices = mMapModel->GetIndices16();
    std::vector<u16> faces;
    u32 indexAt = 0;
    for (u32 i = 0; i < drawableMeshes; ++i)
    {
        const TGrannyMeshRec& mesh = records[i];
        if (_strnicmp(mesh.grannyMesh->Name, "GROUND", GROUND_PREFIX_LENGTH) == 0)
        {
            faces.insert(faces.end(), indices + indexAt, indices + indexAt + mesh.numIndices);
        }
        // Moves on past every mesh, GROUND or not, because their indices lie back to back. With
        // meshes of 300, 60 and 90 indices, the third one's start at 360.
        indexAt += mesh.numIndices;
    }
    // GetWorldVertices hands the record array over to its caller, and the loop above is its last
    // reader.
    free(records);
    mTerrain->SetVertexCount(drawableVertices, MESH_STREAM_NORMALS);
    for (u32 v = 0; v < drawableVertices; ++v)
    {
        // A model vertex starts with three floats of position and three of normal; the rest of its
        // dwords are skipped.
        memcpy(&mTerrain->mPositionStream[3 * v], &vertices[size_t(v) * dwords], 3 * sizeof(float));
        memcpy(&mTerrain->mNormalStream[3 * v], &vertices[size_t(v) * dwords + 3],
               3 * sizeof(float));
    }
    mTerrain->SetFaceCount(u32(faces.size() / 3));
    // Copies by the face count and not by faces.size(), so indices left over from an incomplete
    // triangle are dropped: 10 indices make 3 faces and 9 are copied.
    std::copy(faces.begin(), faces.begin() + 3 * ptrdiff_t(mTerrain->mFaceCount), mTerrain->mFaces);
    // GetGroundHeight casts its rays at mTerrain, so positions and faces must be in place by now.
    // A rebuild tests every face for each map pixel, which is the work the cache saves. The
    // heights are stored in world units, without the scale that BuildFlatTerrain applies.
    if (rebuildHeights)
    {
        for (s32 y = 0; y < mMapHeight; ++y)
        {
            for (s32 x = 0; x < mMapWidth; ++x)
            {
                gCampaign->mHeights[size_t(y) * size_t(mMapWidth) + size_t(x)] =
                    GetGroundHeight(float(x), -float(y));
            }
        }
        WriteHeightCache();
    }
    else
    {
        ReadHeightCache();
    }
    for (u32 f = 0; f < mTerrain->mFaceCount; ++f)
    {
        // Exchanging two corners reverses the winding but leaves the triangle's surface where it
        // is, so later rays meet the same heights.
        std::swap(mTerrain->mFaces[3 * f + 1], mTerrain->mFaces[3 * f + 2]);
    }
    mTerrain->mFlags |= MESH_FLAG_UNLIT | MESH_FLAG_NOOPTIMISE;
    mTerrain->Upload();
}

// Takes the heights over only once the whole file has been read, so a missing or short cache
// leaves mHeights untouched. Bytes beyond width x height floats are ignored.
void CUIGameView::ReadHeightCache()
{
    char path[MAX_PATH];
    _snprintf(path, sizeof(path), GAMEVIEW_HEIGHT_CACHE, gCampaign->mFolder);
    FILE* file = fopen(path, "rb");
    if (file == nullptr)
    {
        return;
    }
    const size_t count = size_t(mMapWidth) * size_t(mMapHeight);
    std::vector<u8> bytes(count * sizeof(u32));
    const size_t read = fread(bytes.data(), sizeof(u32), count, file);
    fclose(file);
    if (read != count)
    {
        LogWarning("The height cache %s is short; the heights stay as they were", path);
        return;
    }
    for (size_t i = 0; i < count; ++i)
    {
        const u8* b = &bytes[i * sizeof(u32)];
        // Puts the bytes together low one first, whatever the machine's own order: 00 00 80 3F
        // becomes 0x3F800000, which is 1.0.
        const u32 word = u32(b[0]) | (u32(b[1]) << 8) | (u32(b[2]) << 16) | (u32(b[3]) << 24);
        const float height = std::bit_cast<float>(word);
        // A value that is no height (a damaged cache) keeps the ground at 0 there.
        gCampaign->mHeights[i] = std::isfinite(height) ? height : 0.0f;
    }
}

// Writes to a neighbouring ".new" file and then moves it over the cache, so a write that breaks
// off leaves the old cache in place. ReadHeightCache expects exactly this layout.
void CUIGameView::WriteHeightCache()
{
    char path[MAX_PATH];
    _snprintf(path, sizeof(path), GAMEVIEW_HEIGHT_CACHE, gCampaign->mFolder);
    char temporary[MAX_PATH];
    _snprintf(temporary, sizeof(temporary), "%s.new", path);
    FILE* file = fopen(temporary, "wb");
    if (file == nullptr)
    {
        return;
    }
    const size_t count = size_t(mMapWidth) * size_t(mMapHeight);
    std::vector<u8> bytes(count * sizeof(u32));
    for (size_t i = 0; i < count; ++i)
    {
        const u32 word = std::bit_cast<u32>(gCampaign->mHeights[i]);
        for (u32 k = 0; k < sizeof(u32); ++k)
        {
            bytes[i * sizeof(u32) + k] = u8(word >> (8 * k));
        }
    }
    const bool written = fwrite(bytes.data(), sizeof(u32), count, file) == count;
    // Buffered data may reach the disk only on closing, so a full disk can show up here first. The
    // file also has to be closed before it is moved.
    const bool closed = fclose(file) == 0;
    // The tests run in order, so the move is tried only after a complete write and a good close.
    if (!written || !closed || !MoveFileExA(temporary, path, MOVEFILE_REPLACE_EXISTING))
    {
        LogWarning("The height cache %s could not be written", path);
        DeleteFileA(temporary);
    }
}

// Returns the highest ground at a world position, where z is the negated map row, or 0 where no
// face lies below the ray.
float CUIGameView::GetGroundHeight(float x, float z) const
{
    if (mTerrain == nullptr)
    {
        return 0.0f;
    }
    const D3DXVECTOR3 origin(x, RAY_START_HEIGHT, z);
    const D3DXVECTOR3 down(0.0f, -1.0f, 0.0f);
    bool hit = false;
    float best = 0.0f;
    for (u32 f = 0; f < mTerrain->mFaceCount; ++f)
    {
        const D3DXVECTOR3 a = Corner(*mTerrain, f, 0);
        const D3DXVECTOR3 b = Corner(*mTerrain, f, 1);
        const D3DXVECTOR3 c = Corner(*mTerrain, f, 2);
        // A cheap test drops faces lying wholly to one side of the point. The comparisons are
        // strict, so a point exactly on an edge still goes on to the full test.
        if ((a.x < x && b.x < x && c.x < x) || (a.x > x && b.x > x && c.x > x) ||
            (a.z < z && b.z < z && c.z < z) || (a.z > z && b.z > z && c.z > z))
        {
            continue;
        }
        float u = 0.0f;
        float v = 0.0f;
        float distance = 0.0f;
        if (D3DXIntersectTri(&a, &b, &c, &origin, &down, &u, &v, &distance))
        {
            // u weighs corner b and v corner c: heights 10, 20 and 30 with u = 0.5 and v = 0.25
            // give 10 + 5 + 5 = 20. Subtracting distance from the start height would be coarse, as
            // floats near 1000000 are 0.0625 apart.
            const float height = a.y + u * (b.y - a.y) + v * (c.y - a.y);
            // The hit flag lets the first face count even when its height is below the initial 0.
            if (!hit || height > best)
            {
                best = height;
                hit = true;
            }
        }
    }
    return best;
}

// The map pixel under a screen point, through the view's camera and projection.
void CUIGameView::PickGround(s32 pointerX, s32 pointerY)
{
    // Set first, so that each early return and a ray that misses leave the pointer off the ground.
    mHoveredX = mHoveredY = -1;
    if (mTerrain == nullptr || gScreenWidth <= 0 || gScreenHeight <= 0)
    {
        return;
    }
    const float xScale = mProjection._11;
    const float yScale = mProjection._22;
    // Maps the pixel to -1..1 and undoes the projection's scale: pointer 600 on a screen 800 wide
    // gives 0.5 before the division. The vertical sign turns because screen rows run downwards.
    const D3DXVECTOR3 viewDirection(
        (2.0f * float(pointerX) / float(gScreenWidth) - 1.0f) / xScale,
        -(2.0f * float(pointerY) / float(gScreenHeight) - 1.0f) / yScale, 1.0f);
    D3DXMATRIX inverse;
    if (D3DXMatrixInverse(&inverse, nullptr, &mCamera.mView) == nullptr)
    {
        return;
    }
    // Only the rotation part of the inverse view is applied, since a direction must not be shifted
    // by the camera's position. That position is the inverse's last row, used as the origin below.
    const D3DXVECTOR3 direction(viewDirection.x * inverse._11 + viewDirection.y * inverse._21 +
                                    viewDirection.z * inverse._31,
                                viewDirection.x * inverse._12 + viewDirection.y * inverse._22 +
                                    viewDirection.z * inverse._32,
                                viewDirection.x * inverse._13 + viewDirection.y * inverse._23 +
                                    viewDirection.z * inverse._33);
    const D3DXVECTOR3 origin(inverse._41, inverse._42, inverse._43);
    float nearest = FLT_MAX;
    for (u32 f = 0; f < mTerrain->mFaceCount; ++f)
    {
        const D3DXVECTOR3 a = Corner(*mTerrain, f, 0);
        const D3DXVECTOR3 b = Corner(*mTerrain, f, 1);
        const D3DXVECTOR3 c = Corner(*mTerrain, f, 2);
        float u = 0.0f;
        float v = 0.0f;
        float distance = 0.0f;
        // The direction is not of unit length, but it is the same for each face, so the distances
        // still compare correctly.
        if (D3DXIntersectTri(&a, &b, &c, &origin, &direction, &u, &v, &distance) &&
            distance < nearest)
        {
            nearest = distance;
            const D3DXVECTOR3 point = a + (b - a) * u + (c - a) * v;
            // The casts cut off the fraction: a hit at x 12.7 and z -30.2 is pixel (12, 30).
            mHoveredX = s32(point.x);
            mHoveredY = -s32(point.z);
        }
    }
    SnapHoveredPixel();
}

// Off every area, the nearest pixel of one within the snap radius, ring by ring; a pointer off
// the ground stays off it.
void CUIGameView::SnapHoveredPixel()
{
    if (gCampaign == nullptr || mHoveredX < 0 || gCampaign->GetAreaAt(mHoveredX, mHoveredY) != 0)
    {
        return;
    }
    // Each pass scans the whole square, but its inside was found empty by the passes before, so a
    // hit lies on the new ring. Nearness is thus the larger of the two offsets, and on one ring
    // the topmost row wins, then the leftmost pixel.
    for (s32 r = 1; r <= SNAP_RADIUS; ++r)
    {
        for (s32 y = mHoveredY - r; y <= mHoveredY + r; ++y)
        {
            for (s32 x = mHoveredX - r; x <= mHoveredX + r; ++x)
            {
                if (gCampaign->GetAreaAt(x, y) != 0)
                {
                    mHoveredX = x;
                    mHoveredY = y;
                    return;
                }
            }
        }
    }
}
