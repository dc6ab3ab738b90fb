// Growing a tree: a tapered, slightly bent trunk; first-level branches round it at golden-angle
// steps, shorter toward the top for a conical crown and longest in the middle for a round one,
// drooping with their weight; second-level branches along those; fronds as crossed ribbons along
// the branches of one level; leaves in clusters round the branch tips; the billboard from the
// finished bounds. Each level of detail of a part is one strip (tubes and ribbons joined by
// degenerate triangles) or one run of leaves, over a vertex list shared by the levels; the levels
// past the first are much coarser (fewer sides and rings, fewer and larger leaves).
#include "platform/speedtree/tree_builder.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
constexpr float PI = 3.14159265358979f;
constexpr float GOLDEN_ANGLE = 2.39996323f;
constexpr int BRANCH_RINGS = 4;
constexpr int CHILD_RINGS = 3;
constexpr int FROND_RINGS = 5;
// A ribbon of a frond is turned this far either way about its branch.
constexpr float FROND_TILT = 0.5f;
// The levels of detail past the first are seen from afar: their tubes keep every other ring of
// the trunk and of the branches that carry fronds, the end rings alone of the other branches
// (a few pixels across from there, mostly inside the crown) and, where that leaves at least this
// many, every other side (the near tube's corners, so that the far tube stays inside it); from
// the third level on the trunk too keeps its end rings alone. A tree in leaf keeps its trunk
// alone past the first level: its bare branches are then a pixel or two across, inside the
// crown. Each leaf level keeps one leaf in this many of the first level's, on cards as much
// larger as covers the same crown.
constexpr int FAR_TUBE_MIN_SIDES = 3;
constexpr int LEAF_LOD_KEEP[SPT_MAX_LODS] = {1, 3, 6, 10};

struct TVec
{
    float x, y, z;
};

TVec operator+(TVec a, TVec b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
TVec operator-(TVec a, TVec b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
TVec operator*(TVec a, float s)
{
    return {a.x * s, a.y * s, a.z * s};
}
float Dot(TVec a, TVec b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
TVec Cross(TVec a, TVec b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
TVec Normalise(TVec a)
{
    const float length = sqrtf(Dot(a, a));
    return length > 1e-6f ? a * (1.0f / length) : TVec{0, 1, 0};
}
// A unit vector at right angles to d.
TVec Perpendicular(TVec d)
{
    return Normalise(fabsf(d.y) < 0.9f ? Cross(d, {0, 1, 0}) : Cross(d, {1, 0, 0}));
}

// The generator's own numbers: the same linear congruential step wherever it runs.
class CTreeRandom
{
public:
    explicit CTreeRandom(u32 seed) : mState(seed * 2654435761u + 12345u) {}
    float Unit()
    {
        mState = mState * 1664525u + 1013904223u;
        return static_cast<float>(mState >> 8) * (1.0f / 16777216.0f);
    }
    float Range(float low, float high) { return low + (high - low) * Unit(); }
    int Below(int count) { return std::min(count - 1, static_cast<int>(Unit() * count)); }

private:
    u32 mState;
};

// One limb of the tree: a curve of points with a radius at each, its level and its wind.
struct TLimb
{
    int level = 0;
    TVec points[SPT_MAX_SEGMENTS + 1];
    float radii[SPT_MAX_SEGMENTS + 1];
    int rings = 0;
    float length = 0.0f;
    u8 windMatrix = 0;
    float baseSway = 0.0f; // the trunk's sway where the limb starts
};

TVec PointAlong(const TLimb& limb, float s)
{
    const float at = std::clamp(s, 0.0f, 1.0f) * (limb.rings - 1);
    const int i = std::min(static_cast<int>(at), limb.rings - 2);
    const float f = at - i;
    return limb.points[i] * (1.0f - f) + limb.points[i + 1] * f;
}

float RadiusAlong(const TLimb& limb, float s)
{
    const float at = std::clamp(s, 0.0f, 1.0f) * (limb.rings - 1);
    const int i = std::min(static_cast<int>(at), limb.rings - 2);
    const float f = at - i;
    return limb.radii[i] * (1.0f - f) + limb.radii[i + 1] * f;
}

TVec DirectionAlong(const TLimb& limb, float s)
{
    const float step = 1.0f / (limb.rings - 1);
    return Normalise(PointAlong(limb, std::min(1.0f, s + step * 0.5f)) -
                     PointAlong(limb, std::max(0.0f, s - step * 0.5f)));
}

// How far the trunk sways at a height fraction: nothing at the root.
float TrunkSway(float heightFraction)
{
    return 0.35f * heightFraction * heightFraction;
}

class CTreeBuilder
{
public:
    CTreeBuilder(const TSptDescription& tree, const TTreeBuildParams& params)
        : mTree(tree), mParams(params), mRandom(static_cast<u32>(tree.seed) ^ params.seed),
          mHeight(params.height)
    {
    }

    void Build(SSpeedTreeGeometry* geometry, float* box)
    {
        GrowLimbs();
        BuildBranches(&geometry->mBranches);
        BuildFronds(&geometry->mFronds);
        BuildLeaves(&geometry->mLeaves);
        MeasureBox(*geometry, box);
        AddSelfShadowCoords(&geometry->mBranches, box);
        AddSelfShadowCoords(&geometry->mFronds, box);
        BuildBillboard(box, &geometry->mBillboard);
        if (mParams.flipTexCoords)
        {
            FlipTexCoords(geometry);
        }
    }

private:
    u8 WindMatrix() { return static_cast<u8>(mRandom.Below(mParams.numWindMatrices)); }

    void GrowLimbs()
    {
        TLimb trunk;
        trunk.level = 0;
        trunk.rings = mTree.trunkSegments + 1;
        const float top = mHeight * (0.62f + 0.38f * mTree.conical);
        const float bendAngle = mRandom.Range(0.0f, 2.0f * PI);
        const TVec bend =
            TVec{cosf(bendAngle), 0.0f, sinf(bendAngle)} * (mTree.trunkBend * mHeight);
        for (int i = 0; i < trunk.rings; ++i)
        {
            const float t = static_cast<float>(i) / (trunk.rings - 1);
            const float wander = sinf(t * PI * 0.8f) * (0.6f + 0.4f * mRandom.Unit());
            trunk.points[i] = TVec{0.0f, top * t, 0.0f} + bend * wander;
            trunk.radii[i] = mTree.trunkRadius * (1.0f - (1.0f - mTree.trunkTaper) * t);
        }
        trunk.length = top;
        trunk.windMatrix = 0;
        mLimbs.push_back(trunk);
        if (mTree.branchLevels == 0)
        {
            return;
        }
        for (int i = 0; i < mTree.branchCount; ++i)
        {
            GrowBranch(i);
        }
    }

    void GrowBranch(int index)
    {
        const TLimb& trunk = mLimbs[0];
        const float u = (index + 0.5f + mRandom.Range(-0.3f, 0.3f)) / mTree.branchCount;
        const float t = mTree.crownStart + (1.0f - mTree.crownStart) * std::clamp(u, 0.0f, 1.0f);
        const float conical = 1.0f - 0.85f * u;
        const float round = 0.5f + 0.5f * sinf(PI * (0.15f + 0.85f * u));
        const float shape = mTree.conical * conical + (1.0f - mTree.conical) * round;
        const float azimuth = index * GOLDEN_ANGLE + mRandom.Range(-0.3f, 0.3f);
        const float angle = (mTree.branchAngle + mRandom.Range(-8.0f, 8.0f)) * (PI / 180.0f);
        const TVec direction = {sinf(angle) * cosf(azimuth), cosf(angle),
                                sinf(angle) * sinf(azimuth)};
        const float length = mTree.branchLength * mHeight * shape * mRandom.Range(0.85f, 1.1f);
        const float radius = std::max(0.5f, RadiusAlong(trunk, t) * mTree.branchRadius);
        TLimb branch = MakeLimb(1, PointAlong(trunk, t), direction, length, radius, BRANCH_RINGS);
        branch.baseSway = TrunkSway(t);
        mLimbs.push_back(branch);
        if (mTree.branchLevels < 2)
        {
            return;
        }
        const TLimb parent = branch;
        for (int j = 0; j < mTree.childCount; ++j)
        {
            const float s = 0.3f + 0.7f * (j + 0.5f) / mTree.childCount;
            const TVec along = DirectionAlong(parent, s);
            const TVec side = Perpendicular(along);
            const TVec other = Cross(along, side);
            const float spin = j * GOLDEN_ANGLE + mRandom.Range(0.0f, 1.0f);
            const TVec out = side * cosf(spin) + other * sinf(spin);
            const float childAngle = mTree.childAngle * (PI / 180.0f);
            TVec childDirection = Normalise(along * cosf(childAngle) + out * sinf(childAngle));
            childDirection.y = std::max(childDirection.y, -0.3f);
            const float childLength = mTree.childLength * parent.length * (1.0f - 0.45f * s);
            TLimb child = MakeLimb(2, PointAlong(parent, s), Normalise(childDirection), childLength,
                                   std::max(0.35f, RadiusAlong(parent, s) * 0.6f), CHILD_RINGS);
            child.baseSway = parent.baseSway;
            mLimbs.push_back(child);
        }
    }

    TLimb MakeLimb(int level, TVec base, TVec direction, float length, float radius, int rings)
    {
        TLimb limb;
        limb.level = level;
        limb.rings = rings;
        limb.length = length;
        limb.windMatrix = WindMatrix();
        for (int i = 0; i < rings; ++i)
        {
            const float s = static_cast<float>(i) / (rings - 1);
            limb.points[i] =
                base + direction * (length * s) - TVec{0, mTree.droop * length * s * s, 0};
            limb.radii[i] = radius * (1.0f - 0.8f * s);
        }
        return limb;
    }

    // A limb of the second level without fronds is thin: a few pixels across wherever the camera
    // stands, it takes the coarse tube at the near level too.
    bool IsTwig(const TLimb& limb) const
    {
        return limb.level >= 2 && limb.level != mTree.frondLevel;
    }

    // Levels of detail keep the limbs up to a level; the last ones, and every far one of a tree
    // in leaf, keep the trunk alone.
    int HighestLevel(int lod) const
    {
        if (lod > 0 && mTree.leavesPerTip > 0)
        {
            return 0;
        }
        return std::max(0, mTree.branchLevels - lod);
    }

    static void AppendStrip(TreeVector<s32>* out, const s32* strip, size_t count)
    {
        if (count == 0)
        {
            return;
        }
        if (!out->empty())
        {
            const s32 last = out->back();
            out->push_back(last);
            if (out->size() % 2 == 0)
            {
                out->push_back(last);
            }
            out->push_back(strip[0]);
        }
        out->insert(out->end(), strip, strip + count);
    }

    void AddVertex(SSpeedTreeGeometry::SIndexed* part, TVec position, TVec normal, float s, float t,
                   float weight1, u8 matrix1, float weight2, u8 matrix2)
    {
        part->mCoords.insert(part->mCoords.end(), {position.x, position.y, position.z});
        part->mNormals.insert(part->mNormals.end(), {normal.x, normal.y, normal.z});
        part->mTexCoords.insert(part->mTexCoords.end(), {s, t});
        part->mWindWeights[0].push_back(weight1);
        part->mWindWeights[1].push_back(weight2);
        part->mWindMatrixIndices[0].push_back(matrix1);
        part->mWindMatrixIndices[1].push_back(matrix2);
        ++part->mVertexCount;
    }

    // Every step-th of 0 to last, and the last.
    static TreeVector<int> EveryStep(int last, int step)
    {
        TreeVector<int> kept;
        for (int i = 0; i < last; i += step)
        {
            kept.push_back(i);
        }
        kept.push_back(last);
        return kept;
    }

    // A tube's vertices and its strip (rings joined ring to ring); a far tube is coarser, and the
    // farthest trunk straight.
    void AddTube(SSpeedTreeGeometry::SIndexed* part, const TLimb& limb, bool far, bool farthest,
                 TreeVector<s32>* strip)
    {
        const int sides = limb.level == 0 ? mTree.trunkSides : mTree.branchSides;
        const bool fewerSides = far && (sides + 1) / 2 >= FAR_TUBE_MIN_SIDES;
        const bool straight = far && (limb.level == 0 ? farthest : limb.level != mTree.frondLevel);
        const TreeVector<int> rings =
            EveryStep(limb.rings - 1, straight ? limb.rings - 1 : (far ? 2 : 1));
        const TreeVector<int> corners = EveryStep(sides, fewerSides ? 2 : 1);
        const s32 base = part->mVertexCount;
        const s32 ringVertices = static_cast<s32>(corners.size());
        const float circumference = 2.0f * PI * std::max(limb.radii[0], 0.5f);
        for (int r : rings)
        {
            const float s = static_cast<float>(r) / (limb.rings - 1);
            const TVec along = DirectionAlong(limb, s);
            const TVec side = Perpendicular(along);
            const TVec other = Cross(along, side);
            const float heightFraction = limb.points[r].y / mHeight;
            const float sway = limb.level == 0 ? TrunkSway(heightFraction) : limb.baseSway;
            const float branchSway = limb.level == 0 ? 0.0f : 0.6f * s;
            const float barkT =
                limb.level == 0 ? s * mTree.barkRepeat : s * limb.length / circumference;
            for (int j : corners)
            {
                const float a = 2.0f * PI * j / sides;
                const TVec normal = side * cosf(a) + other * sinf(a);
                AddVertex(part, limb.points[r] + normal * limb.radii[r], normal,
                          static_cast<float>(j) / sides, barkT, sway, 0, branchSway,
                          limb.windMatrix);
            }
        }
        TreeVector<s32> segment;
        for (size_t r = 0; r + 1 < rings.size(); ++r)
        {
            segment.clear();
            for (s32 j = 0; j < ringVertices; ++j)
            {
                segment.push_back(base + static_cast<s32>(r + 1) * ringVertices + j);
                segment.push_back(base + static_cast<s32>(r) * ringVertices + j);
            }
            AppendStrip(strip, segment.data(), segment.size());
        }
    }

    void BuildBranches(SSpeedTreeGeometry::SIndexed* part)
    {
        part->mNumLods = mTree.branchLods;
        part->mStrips.resize(mTree.branchLods);
        // The near tubes of every limb, the far ones of the limbs the second level keeps, and the
        // straight trunk of the levels past it (their other limbs take the far tubes).
        TreeVector<TreeVector<s32>> tubeStrips[3];
        const int far = mTree.branchLods > 1 ? HighestLevel(1) : -1;
        for (const TLimb& limb : mLimbs)
        {
            tubeStrips[0].emplace_back();
            AddTube(part, limb, IsTwig(limb), false, &tubeStrips[0].back());
        }
        for (const TLimb& limb : mLimbs)
        {
            tubeStrips[1].emplace_back();
            if (limb.level <= far)
            {
                AddTube(part, limb, true, false, &tubeStrips[1].back());
            }
        }
        tubeStrips[2] = tubeStrips[1];
        if (mTree.branchLods > 2)
        {
            tubeStrips[2][0].clear();
            AddTube(part, mLimbs[0], true, true, &tubeStrips[2][0]);
        }
        for (int lod = 0; lod < mTree.branchLods; ++lod)
        {
            TreeVector<s32> strip;
            const int highest = HighestLevel(lod);
            const TreeVector<TreeVector<s32>>& tubes = tubeStrips[std::min(lod, 2)];
            for (size_t i = 0; i < mLimbs.size(); ++i)
            {
                if (mLimbs[i].level <= highest)
                {
                    AppendStrip(&strip, tubes[i].data(), tubes[i].size());
                }
            }
            part->mStrips[lod].push_back(strip);
        }
    }

    // One ribbon along the limb, tilted about it; its strip runs left, right, left, ...
    void AddRibbon(SSpeedTreeGeometry::SIndexed* part, const TLimb& limb, float tilt,
                   TreeVector<s32>* strip)
    {
        const TSptRegion& region = mTree.frondRegion;
        const s32 base = part->mVertexCount;
        const float halfWidth = 0.5f * mTree.frondWidth * limb.length;
        for (int r = 0; r < FROND_RINGS; ++r)
        {
            const float s = static_cast<float>(r) / (FROND_RINGS - 1);
            const TVec along = DirectionAlong(limb, s);
            TVec flat = Normalise(Cross({0, 1, 0}, along));
            if (fabsf(along.y) > 0.95f)
            {
                flat = Perpendicular(along);
            }
            const TVec up = Cross(along, flat);
            const TVec side = flat * cosf(tilt) + up * sinf(tilt);
            const TVec normal = Normalise(Cross(side, along) * -1.0f + TVec{0, 0.5f, 0});
            const TVec centre = PointAlong(limb, s);
            const float width = halfWidth * (1.0f - 0.6f * s);
            const float t = region.v0 + (region.v1 - region.v0) * s;
            AddVertex(part, centre + side * width, normal, region.u0, t, limb.baseSway, 0,
                      0.4f + 0.6f * s, limb.windMatrix);
            AddVertex(part, centre - side * width, normal, region.u1, t, limb.baseSway, 0,
                      0.4f + 0.6f * s, limb.windMatrix);
            strip->push_back(base + 2 * r);
            strip->push_back(base + 2 * r + 1);
        }
    }

    void BuildFronds(SSpeedTreeGeometry::SIndexed* part)
    {
        if (mTree.frondLevel == 0)
        {
            return;
        }
        part->mNumLods = mTree.frondLods;
        part->mStrips.resize(mTree.frondLods);
        TreeVector<TreeVector<s32>> ribbons;
        for (const TLimb& limb : mLimbs)
        {
            if (limb.level != mTree.frondLevel)
            {
                continue;
            }
            for (float tilt : {FROND_TILT, -FROND_TILT})
            {
                ribbons.emplace_back();
                AddRibbon(part, limb, tilt, &ribbons.back());
            }
        }
        for (int lod = 0; lod < mTree.frondLods; ++lod)
        {
            TreeVector<s32> strip;
            for (size_t i = 0; i < ribbons.size(); ++i)
            {
                // Farther levels keep one ribbon of each frond, then fewer fronds.
                if ((lod == 0 || i % 2 == 0) &&
                    (i / 2) % static_cast<size_t>(std::max(1, lod)) == 0)
                {
                    AppendStrip(&strip, ribbons[i].data(), ribbons[i].size());
                }
            }
            part->mStrips[lod].push_back(strip);
        }
    }

    void BuildLeaves(TreeVector<SSpeedTreeGeometry::SLeafLod>* lods)
    {
        struct TLeaf
        {
            TVec centre;
            int card;
            float scalar;
            u8 matrix;
            float sway;
        };
        TreeVector<TLeaf> leaves;
        const int tipLevel = mTree.branchLevels;
        const TVec crown = {0.0f, mHeight * 0.65f, 0.0f};
        for (const TLimb& limb : mLimbs)
        {
            if (limb.level != tipLevel || mTree.leavesPerTip == 0)
            {
                continue;
            }
            for (int i = 0; i < mTree.leavesPerTip; ++i)
            {
                const float s =
                    limb.level == 0 ? mRandom.Range(0.55f, 1.0f) : mRandom.Range(0.35f, 1.0f);
                const TVec offset =
                    TVec{mRandom.Range(-1, 1), mRandom.Range(-0.6f, 1), mRandom.Range(-1, 1)} *
                    mTree.leafSpread;
                leaves.push_back({PointAlong(limb, s) + offset, mRandom.Below(mTree.leafCardCount),
                                  mRandom.Range(0.7f, 1.0f), limb.windMatrix, limb.baseSway});
            }
        }
        lods->resize(leaves.empty() ? 0 : mTree.leafLods);
        for (int lod = 0; lod < static_cast<int>(lods->size()); ++lod)
        {
            SSpeedTreeGeometry::SLeafLod& out = (*lods)[lod];
            out.mLeafAngleScalars[0] = mTree.rockScale;
            out.mLeafAngleScalars[1] = mTree.rustleScale;
            const int keep = LEAF_LOD_KEEP[std::min(lod, SPT_MAX_LODS - 1)];
            BuildCards(sqrtf(static_cast<float>(keep)), &out.mCards);
            for (size_t i = 0; i < leaves.size(); i += keep)
            {
                const TLeaf& leaf = leaves[i];
                const TVec normal = Normalise(Normalise(leaf.centre - crown) + TVec{0, 0.6f, 0});
                const TVec binormal = Perpendicular(normal);
                const TVec tangent = Cross(normal, binormal);
                out.mCardIndices.push_back(static_cast<u8>(leaf.card));
                out.mCentres.insert(out.mCentres.end(),
                                    {leaf.centre.x, leaf.centre.y, leaf.centre.z});
                out.mScalars.push_back(leaf.scalar);
                for (int corner = 0; corner < 4; ++corner)
                {
                    const float h = (corner == 0 || corner == 3) ? 0.35f : -0.35f;
                    const float v = corner < 2 ? 0.35f : -0.35f;
                    const TVec n = Normalise(normal + binormal * h + tangent * v);
                    out.mNormals.insert(out.mNormals.end(), {n.x, n.y, n.z});
                    out.mBinormals.insert(out.mBinormals.end(),
                                          {binormal.x, binormal.y, binormal.z});
                    out.mTangents.insert(out.mTangents.end(), {tangent.x, tangent.y, tangent.z});
                }
                out.mWindWeights[0].push_back(leaf.sway);
                out.mWindWeights[1].push_back(0.8f);
                out.mWindMatrixIndices[0].push_back(0);
                out.mWindMatrixIndices[1].push_back(leaf.matrix);
                ++out.mLeafCount;
            }
        }
    }

    // The card table of one leaf level: each card's corners in its atlas region, larger by the
    // scale so that fewer leaves still fill the crown; a mesh for folded leaves.
    void BuildCards(float scale, TreeVector<SSpeedTreeGeometry::SCard>* cards)
    {
        for (int i = 0; i < mTree.leafCardCount; ++i)
        {
            const TSptRegion& region = mTree.leafRegions[i];
            SSpeedTreeGeometry::SCard card;
            card.mWidth = mTree.leafSize * scale;
            card.mHeight = mTree.leafSize * mTree.leafAspect * scale;
            card.mAngleOffsets[0] = 15.0f * (i % 2 == 0 ? 1.0f : -1.0f);
            card.mAngleOffsets[1] = 10.0f * i;
            const float corners[8] = {region.u1, region.v1, region.u0, region.v1,
                                      region.u0, region.v0, region.u1, region.v0};
            std::copy(corners, corners + 8, card.mTexCoords);
            if (mTree.leafMesh != 0)
            {
                AddFoldedMesh(&card);
            }
            cards->push_back(card);
        }
    }

    // Two triangles folded along the card's vertical middle, the fold raised along the normal.
    static void AddFoldedMesh(SSpeedTreeGeometry::SCard* card)
    {
        const float w = card->mWidth * 0.5f;
        const float h = card->mHeight * 0.5f;
        const float fold = card->mWidth * 0.2f;
        // Mesh coordinates are (along the third frame vector, along the normal, along the second).
        const float coords[] = {0, fold, h, -w, 0, 0, 0, fold, -h, w, 0, 0};
        const float* t = card->mTexCoords;
        const float texCoords[] = {(t[0] + t[2]) * 0.5f, t[1], t[2], (t[1] + t[5]) * 0.5f,
                                   (t[4] + t[6]) * 0.5f, t[5], t[0], (t[1] + t[5]) * 0.5f};
        card->mMeshVertexCount = 4;
        card->mMeshCoords.assign(coords, coords + 12);
        card->mMeshTexCoords.assign(texCoords, texCoords + 8);
        for (int i = 0; i < 4; ++i)
        {
            card->mMeshNormals.insert(card->mMeshNormals.end(), {0.0f, 1.0f, 0.0f});
        }
        card->mMeshIndices.assign({0, 1, 2, 0, 2, 3});
    }

    static void Grow(float* box, TVec p, float margin)
    {
        box[0] = std::min(box[0], p.x - margin);
        box[1] = std::min(box[1], p.y - margin);
        box[2] = std::min(box[2], p.z - margin);
        box[3] = std::max(box[3], p.x + margin);
        box[4] = std::max(box[4], p.y + margin);
        box[5] = std::max(box[5], p.z + margin);
    }

    void MeasureBox(const SSpeedTreeGeometry& geometry, float* box) const
    {
        box[0] = box[1] = box[2] = FLT_MAX;
        box[3] = box[4] = box[5] = -FLT_MAX;
        for (const SSpeedTreeGeometry::SIndexed* part : {&geometry.mBranches, &geometry.mFronds})
        {
            for (size_t i = 0; i + 2 < part->mCoords.size(); i += 3)
            {
                Grow(box, {part->mCoords[i], part->mCoords[i + 1], part->mCoords[i + 2]}, 0.0f);
            }
        }
        if (!geometry.mLeaves.empty())
        {
            const SSpeedTreeGeometry::SLeafLod& lod = geometry.mLeaves[0];
            const float margin = mTree.leafSize * std::max(1.0f, mTree.leafAspect) * 0.5f;
            for (size_t i = 0; i + 2 < lod.mCentres.size(); i += 3)
            {
                Grow(box, {lod.mCentres[i], lod.mCentres[i + 1], lod.mCentres[i + 2]}, margin);
            }
        }
        box[1] = std::min(box[1], 0.0f);
    }

    // The self-shadow map lies over the crown from above.
    static void AddSelfShadowCoords(SSpeedTreeGeometry::SIndexed* part, const float* box)
    {
        const float width = std::max(box[3] - box[0], 1.0f);
        const float depth = std::max(box[5] - box[2], 1.0f);
        for (size_t i = 0; i + 2 < part->mCoords.size(); i += 3)
        {
            part->mSelfShadowCoords.push_back((part->mCoords[i] - box[0]) / width);
            part->mSelfShadowCoords.push_back((part->mCoords[i + 2] - box[2]) / depth);
        }
    }

    // The billboard stands on the root, as wide as the widest reach from the trunk.
    void BuildBillboard(const float* box, SSpeedTreeGeometry::SBillboard* billboard) const
    {
        const float reach = std::max({fabsf(box[0]), fabsf(box[2]), fabsf(box[3]), fabsf(box[5])});
        billboard->mWidth = 2.0f * reach;
        billboard->mHeight = box[4];
        billboard->mNumImages = mTree.billboardImages;
        billboard->mAlphaTestValue = static_cast<float>(mTree.billboardAlpha);
        const TSptRegion& region = mTree.billboardRegion;
        const float step = (region.u1 - region.u0) / std::max(1, mTree.billboardImages);
        for (int i = 0; i < mTree.billboardImages; ++i)
        {
            const float left = region.u0 + step * i;
            const float right = left + step;
            const float corners[8] = {right, region.v1, left,  region.v1,
                                      left,  region.v0, right, region.v0};
            billboard->mTexCoords.insert(billboard->mTexCoords.end(), corners, corners + 8);
        }
    }

    static void FlipT(TreeVector<float>* coords, size_t stride)
    {
        for (size_t i = 1; i < coords->size(); i += stride)
        {
            (*coords)[i] = -(*coords)[i];
        }
    }

    static void FlipTexCoords(SSpeedTreeGeometry* geometry)
    {
        FlipT(&geometry->mBranches.mTexCoords, 2);
        FlipT(&geometry->mFronds.mTexCoords, 2);
        for (SSpeedTreeGeometry::SLeafLod& lod : geometry->mLeaves)
        {
            for (SSpeedTreeGeometry::SCard& card : lod.mCards)
            {
                for (int i = 1; i < 8; i += 2)
                {
                    card.mTexCoords[i] = -card.mTexCoords[i];
                }
                FlipT(&card.mMeshTexCoords, 2);
            }
        }
        FlipT(&geometry->mBillboard.mTexCoords, 2);
    }

    const TSptDescription& mTree;
    TTreeBuildParams mParams;
    CTreeRandom mRandom;
    float mHeight;
    TreeVector<TLimb> mLimbs;
};
} // namespace

void BuildTree(const TSptDescription& tree, const TTreeBuildParams& params,
               SSpeedTreeGeometry* geometry, float* box)
{
    *geometry = SSpeedTreeGeometry();
    CTreeBuilder builder(tree, params);
    builder.Build(geometry, box);
}
