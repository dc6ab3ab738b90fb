// The bundled soldier's squads on the null adapter, every vertex checked: each man drawn is his
// sampled pose turned by his facing and moved to his place, worked out here one float at a
// time, with his texture variant, and the shadow copy beside it. The squads mix men who share
// a pose with men alone in theirs, blends, every facing, batches that fill the stream, texture
// variant flags and poses kept across the squads of a pass, so that every way the renderer
// places men is held to the same vertices.
#include "common/armed_soldier.h"
#include "engine/addon_mesh.h"
#include "engine/device.h"
#include "engine/granny_mesh.h"
#include "engine/squad_draw.h"
#include "engine/squad_effect.h"
#include "engine/squad_poses.h"
#include "squad_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr u32 PLAIN = SQUAD_PLAIN_FLOATS;
constexpr u32 SHADOW = SQUAD_SHADOW_FLOATS;
constexpr float FRAMES_PER_SECOND = 30.0f;

// The vertices of one batch as the hook saw them before its draw.
struct TBatch
{
    CVSquad* squad;
    std::vector<float> a;
    std::vector<float> b;
    s32 slot = -1;
};
std::vector<TBatch> gBatches;

std::vector<float> ReadFloats(IDirect3DVertexBuffer9* stream, u32 first, u32 count)
{
    void* data = nullptr;
    stream->Lock(0, 0, &data, D3DLOCK_READONLY);
    const float* floats = static_cast<const float*>(data) + first;
    std::vector<float> copy(floats, floats + count);
    stream->Unlock();
    return copy;
}

// Takes the body batches, or with attachments on the batches of both slots.
bool gAttachmentBatches = false;

void CapturingHook(CVSquad* squad, IDirect3DVertexBuffer9* streamB, u32 men, s32 slot)
{
    if ((slot >= 0) != gAttachmentBatches)
    {
        return;
    }
    CVDevice* device = CVDevice::GetSystemDevice();
    const u32 first = device->mSquadStreamCursor;
    const u32 vertices =
        (slot >= 0 ? AddonVertexCount(squad->mAttachments[slot]) : squad->mNumVertices) * men;
    gBatches.push_back({squad, ReadFloats(device->mSquadStreamA, first * PLAIN, vertices * PLAIN),
                        ReadFloats(streamB, first * SHADOW, vertices * SHADOW), slot});
}

// Each test runs once for each vector unit the renderers may place vertices with (skipped for a
// unit the processor lacks).
class SquadVerticesTest : public test::SquadTest,
                          public ::testing::WithParamInterface<squad_draw::eVectorUnit>
{
protected:
    void SetUp() override
    {
        mLimitBefore = squad_draw::LimitVectorUnit(GetParam());
        SquadTest::SetUp();
        mData = std::make_unique<test::ScopedWorkingFolder>(test::gGeneratedData);
        mSoldier.Load();
        OpenScene();
        gBatches.clear();
        if (squad_draw::VectorUnit() != GetParam())
        {
            GTEST_SKIP() << "the processor lacks this vector unit";
        }
    }
    void TearDown() override
    {
        for (CVSquad* squad : mMade)
        {
            squad->Free();
            delete squad;
        }
        mSoldier.Free();
        mData.reset();
        gBatches.clear();
        gAttachmentBatches = false;
        SquadTest::TearDown();
        squad_draw::LimitVectorUnit(mLimitBefore);
    }

    // A squad of the soldier whose men stand in groups: each group of the sizes shares one
    // pose (a slot and frame), the men of a group placed each his own way and turned by runs of
    // facingRun men (1: each his own way; a rank of a formation faces one way), some of the men
    // alone in their pose blended with the other animation.
    // A prototype other than the soldier's gives the squad its men, its two first slots bound.
    CVSquad* Squad(const std::vector<u32>& groups, u32 index, const CVSquad* prototype = nullptr,
                   u32 facingRun = 1)
    {
        u32 men = 0;
        for (u32 size : groups)
        {
            men += size;
        }
        CVSquad* squad = nullptr;
        if (prototype != nullptr)
        {
            squad = Clone(prototype, men);
            test::BindSlots(squad, 2);
            squad->mSeed = 0x2468ACE1u * index;
        }
        else
        {
            squad = mSoldier.MakeSquad(men, index);
            mMade.push_back(squad);
        }
        u32 man = 0;
        for (u32 g = 0; g < groups.size(); ++g)
        {
            const u32 slot = (g + index) % 2;
            const u32 frame = (g * 7 + (index % 2) * 3) % squad->mAnimFrames[slot];
            for (u32 k = 0; k < groups[g]; ++k, ++man)
            {
                const float f = static_cast<float>(man);
                squad->mPositions[man * 3] = 31.25f * f - 400.5f;
                squad->mPositions[man * 3 + 1] = 0.375f * static_cast<float>(man % 5) - 0.5f;
                squad->mPositions[man * 3 + 2] = 17.0f * static_cast<float>(man % 9) + 0.1f * f;
                // Quarter turns, halves, negative and fractional facings.
                const u32 run = man / facingRun;
                squad->mFacings[man] =
                    static_cast<float>(run % 8) * 45.0f - 90.0f + 0.3f * static_cast<float>(run);
                squad->mStates[man] = static_cast<s8>(slot + 1);
                squad->mFrames[man] = frame;
                if (groups[g] == 1 && g % 2 == 1)
                {
                    const u32 other = 1 - slot;
                    const u32 otherFrame = (frame + 5) % squad->mAnimFrames[other];
                    squad->mBlends[man] = (96u << 24) | (other << 16) | otherFrame;
                }
            }
        }
        return squad;
    }

    // A prototype of the fixture unit, loaded from the test's own folder.
    CVSquad* UnitPrototype(u32 vertices)
    {
        test::TUnitOptions options;
        options.vertices = vertices;
        mData.reset();
        CVSquad* prototype = Prototype(test::UnitModel(options));
        mData = std::make_unique<test::ScopedWorkingFolder>(test::gGeneratedData);
        return prototype;
    }

    void Render(CVSquad* squad)
    {
        squad->RenderSkinned(mDevice->mSquadStreamA, mDevice->mSquadStreamB);
    }

    // What the pose the man was placed from depends on.
    static TSquadPoseKey PoseKey(const CVSquad& squad, u32 man)
    {
        GrannyMesh* mesh = squad.mGrannyData->mMesh;
        const u32 slot = static_cast<u32>(squad.mStates[man]) - 1;
        const u32 blend = squad.mBlends[man];
        const float weight = static_cast<float>(blend >> 24) / 255.0f;
        const float secondTime = static_cast<float>(blend & 0xFFFF) / FRAMES_PER_SECOND;
        const u32 secondSlot = (blend >> 16) & 0xFF;
        u32 frame = squad.mFrames[man];
        if (mesh->mAnimationCount <= 1)
        {
            frame += squad.mAnimBaseFrame[slot];
        }
        const float time = static_cast<float>(frame) / FRAMES_PER_SECOND;
        const TSquadPoseKey key{mesh,
                                squad.mAnimIndex[slot],
                                std::bit_cast<u32>(time),
                                std::bit_cast<u32>(weight),
                                weight != 0.0f ? std::bit_cast<u32>(secondTime) : 0,
                                weight != 0.0f ? squad.mAnimIndex[secondSlot] : 0,
                                std::bit_cast<u32>(gAnimationLODError)};
        return key;
    }

    // The pose the man was placed from: kept by the pose cache of the last squad or pass.
    std::vector<float> Pose(const CVSquad& squad, u32 man) const
    {
        GrannyMesh* mesh = squad.mGrannyData->mMesh;
        bool sampled = true;
        const TSquadPose* pose = gSquadPoses.Find(
            PoseKey(squad, man), mesh->mDrawVertexCount * mesh->mVertexDwords, &sampled);
        EXPECT_FALSE(sampled) << "man " << man << " was placed from a pose not kept";
        return pose != nullptr ? pose->vertices : std::vector<float>();
    }

    // What the man's vertices in stream A and B must be.
    void Expected(const CVSquad& squad, u32 man, std::vector<float>* a, std::vector<float>* b) const
    {
        const std::vector<float> pose = Pose(squad, man);
        ASSERT_EQ(pose.size(), static_cast<size_t>(squad.mNumVertices) * PLAIN);
        const float angle = squad.mFacings[man] * SQUAD_DEGREES_TO_RADIANS;
        const float c = cosf(angle);
        const float s = sinf(angle);
        const float* at = &squad.mPositions[man * 3];
        const u32 h = (squad.mSeed >> ((man & 3) + 1)) ^ (man * 0x09371767u);
        const float du =
            (squad.mVariantFlags & SQUAD_VARIANT_NO_U) ? 0.0f : 0.5f * static_cast<float>(h & 1);
        const float dv = squad.mVariantFlags == 0 ? 0.5f * static_cast<float>((h >> 3) & 1) : 0.0f;
        a->clear();
        b->clear();
        for (u32 n = 0; n < squad.mNumVertices; ++n)
        {
            const float* p = &pose[n * PLAIN];
            const float x = c * p[0] + s * p[2] + at[0];
            const float z = c * p[2] - s * p[0] + at[2];
            a->insert(a->end(), {x, p[1] + at[1], z, c * p[3] + s * p[5], p[4], c * p[5] - s * p[3],
                                 squad.mUVs[n * 2] + du, squad.mUVs[n * 2 + 1] + dv});
            b->insert(b->end(), {x, p[1], z});
        }
    }

    // Every drawn man of the squads is found, once, among the men of the batches, with the
    // vertices (and shadow copies) he must have; equal values count as the same (a zero of
    // either sign is a zero).
    void ExpectEveryMan(const std::vector<CVSquad*>& squads, bool shadows) const
    {
        size_t drawn = 0;
        for (const TBatch& batch : gBatches)
        {
            drawn += batch.a.size() / (static_cast<size_t>(batch.squad->mNumVertices) * PLAIN);
        }
        size_t men = 0;
        std::vector<float> a;
        std::vector<float> b;
        for (CVSquad* squad : squads)
        {
            const size_t floats = static_cast<size_t>(squad->mNumVertices) * PLAIN;
            const size_t shadowFloats = static_cast<size_t>(squad->mNumVertices) * SHADOW;
            std::vector<std::vector<bool>> taken(gBatches.size());
            for (u32 man = 0; man < squad->mNumMen; ++man)
            {
                if (squad->mStates[man] <= 0)
                {
                    continue;
                }
                ++men;
                Expected(*squad, man, &a, &b);
                bool found = false;
                for (size_t k = 0; k < gBatches.size() && !found; ++k)
                {
                    const TBatch& batch = gBatches[k];
                    const size_t count = batch.squad == squad ? batch.a.size() / floats : 0;
                    taken[k].resize(count, false);
                    for (size_t slot = 0; slot < count && !found; ++slot)
                    {
                        found = !taken[k][slot] &&
                                std::equal(a.begin(), a.end(), batch.a.begin() + slot * floats) &&
                                (!shadows || std::equal(b.begin(), b.end(),
                                                        batch.b.begin() + slot * shadowFloats));
                        taken[k][slot] = found;
                    }
                }
                EXPECT_TRUE(found) << "squad " << squad->mSeed << " man " << man;
            }
        }
        EXPECT_EQ(drawn, men);
    }

    test::TArmedSoldier mSoldier;
    std::vector<CVSquad*> mMade;

private:
    std::unique_ptr<test::ScopedWorkingFolder> mData;
    squad_draw::eVectorUnit mLimitBefore = squad_draw::eVectorUnitAVX512;
};

TEST_P(SquadVerticesTest, EveryManIsHisPoseTurnedAndMovedWithHisVariant)
{
    struct TCase
    {
        const char* name;
        std::vector<u32> groups;
        u8 variantFlags;
        bool shadow;
        u32 facingRun;
    };
    // Groups of one and two men are placed from their pose as sampled, of three or more from
    // it laid out once (men next to each other facing one way turned once); 80 men fill the
    // stream twice over.
    const TCase cases[] = {
        {"alone and in twos", {1, 2, 1, 2, 1, 1}, 0, false, 1},
        {"groups", {3, 1, 10, 4, 1, 5}, 0, false, 1},
        {"groups with shadows", {3, 1, 10, 4, 1, 5}, 0, true, 1},
        {"no v variant", {6, 1, 2, 9}, 1, false, 1},
        {"no variants", {6, 1, 2, 9}, SQUAD_VARIANT_NO_U, true, 1},
        {"three batches", {40, 1, 1, 20, 3, 15}, 0, true, 1},
        {"ranks facing one way", {10, 10, 3, 1, 7, 2}, 0, false, 5},
        {"runs across groups, with shadows", {10, 4, 6, 1, 9}, 0, true, 4},
        {"runs over batches", {40, 1, 1, 20, 3, 15}, 0, true, 7},
    };
    u32 index = 0;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CVSquad* squad = Squad(c.groups, ++index, nullptr, c.facingRun);
        squad->mVariantFlags = c.variantFlags;
        gBatches.clear();
        gSquadShadowHook = c.shadow ? CapturingHook : nullptr;
        Render(squad);
        if (!c.shadow)
        {
            // One batch from vertex 0, read back whole.
            ASSERT_LE(squad->mNumMen * squad->mNumVertices, SQUAD_VOXTAR_BUFFER_VERTICES);
            gBatches.push_back({squad,
                                ReadFloats(mDevice->mSquadStreamA, 0,
                                           squad->mNumMen * squad->mNumVertices * PLAIN),
                                {}});
        }
        else
        {
            EXPECT_EQ(gBatches.size(),
                      (squad->mNumMen * squad->mNumVertices + SQUAD_VOXTAR_BUFFER_VERTICES - 1) /
                          SQUAD_VOXTAR_BUFFER_VERTICES);
        }
        ExpectEveryMan({squad}, c.shadow);
    }
}

TEST_P(SquadVerticesTest, AnOddLastVertexIsPlacedLikeTheOthers)
{
    // The pose's layout goes two vertices at a time; one of 25 ends on a vertex of its own.
    for (const u32 vertices : {25u, 3u})
    {
        for (const u32 facingRun : {1u, 3u})
        {
            CVSquad* squad = Squad({4, 1, 7}, vertices, UnitPrototype(vertices), facingRun);
            gSquadShadowHook = CapturingHook;
            gBatches.clear();
            Render(squad);
            ASSERT_EQ(gBatches.size(), 1u) << vertices;
            ExpectEveryMan({squad}, true);
        }
    }
}

TEST_P(SquadVerticesTest, MenOfPosesKeptAcrossThePassesSquadsGetTheSameVertices)
{
    // Three squads in one pass, the later ones standing in the poses the first sampled.
    std::vector<CVSquad*> squads;
    for (u32 s = 0; s < 3; ++s)
    {
        squads.push_back(Squad({5, 1, 3, 12, 2, 1}, 7 + 2 * s));
    }
    gSquadShadowHook = CapturingHook;
    mDevice->BeginFrameStates();
    Render(squads[0]);
    const u32 sampled = gRenderStats[eRenderStatPoses];
    Render(squads[1]);
    Render(squads[2]);
    EXPECT_EQ(gRenderStats[eRenderStatPoses], sampled);
    ExpectEveryMan(squads, true);
    mDevice->EndFrameStates();
}

TEST_P(SquadVerticesTest, MenFacingTheWayAKeptPoseWasTurnedForInEarlierSquadsGetTheSameVertices)
{
    // Squads of one pass in the same poses, their ranks facing as the first squad's did, then
    // another way (some runs as before, some not), then as the first again; the second batch
    // of a squad meets the turns its first batch kept.
    struct TSquadCase
    {
        std::vector<u32> groups;
        u32 index;
        u32 facingRun;
    };
    const std::vector<u32> ranks = {5, 1, 3, 12, 2, 1};
    const std::vector<u32> batches = {40, 1, 1, 20, 3, 15};
    const TSquadCase cases[] = {
        {ranks, 7, 3},    {ranks, 9, 3},    {ranks, 11, 4},   {ranks, 13, 3},
        {batches, 15, 7}, {batches, 17, 7}, {batches, 19, 1},
    };
    std::vector<CVSquad*> squads;
    for (const TSquadCase& c : cases)
    {
        CVSquad* squad = Squad(c.groups, c.index, nullptr, c.facingRun);
        // Each squad stands elsewhere: a turn kept with his place would be found out.
        for (u32 man = 0; man < squad->mNumMen; ++man)
        {
            squad->mPositions[man * 3] += 3.5f * static_cast<float>(c.index);
            squad->mPositions[man * 3 + 2] -= 1.25f * static_cast<float>(c.index);
        }
        squads.push_back(squad);
    }
    gSquadShadowHook = CapturingHook;
    mDevice->BeginFrameStates();
    for (CVSquad* squad : squads)
    {
        Render(squad);
    }
    ExpectEveryMan(squads, true);
    if (GetParam() != squad_draw::eVectorUnitSSE2)
    {
        // The turns were kept with the poses (without AVX they are not).
        u32 kept = 0;
        for (u32 man = 0; man < squads[0]->mNumMen; ++man)
        {
            bool sampled = true;
            const TSquadPose* pose = gSquadPoses.Find(PoseKey(*squads[0], man), 0, &sampled);
            kept += !sampled && pose->turnedKept ? 1 : 0;
        }
        EXPECT_GT(kept, 0u);
    }
    mDevice->EndFrameStates();
}

// The man's attachment of the slot in world space: his frame's baked transform (blended), turned
// by his facing and moved to his place.
CVMatrix43 AttachmentWorld(const CVSquad& squad, u32 man, u32 slot)
{
    const u32 a = static_cast<u32>(squad.mStates[man]) - 1;
    CVMatrix43 m = squad.mAttachmentFrames[a][slot][squad.mFrames[man] % squad.mAnimFrames[a]];
    const u32 blend = squad.mBlends[man];
    if (blend != 0)
    {
        const u32 a2 = (blend >> 16) & 0xFF;
        const CVMatrix43& second =
            squad.mAttachmentFrames[a2][slot][(blend & 0xFFFF) % squad.mAnimFrames[a2]];
        const float w = static_cast<float>(blend >> 24) / 255.0f;
        for (u32 i = 0; i < 12; ++i)
        {
            (&m.m[0][0])[i] = (1.0f - w) * (&m.m[0][0])[i] + w * (&second.m[0][0])[i];
        }
    }
    const float angle = squad.mFacings[man] * SQUAD_DEGREES_TO_RADIANS;
    const float c = cosf(angle);
    const float s = sinf(angle);
    CVMatrix43 world;
    for (int row = 0; row < 4; ++row)
    {
        world.m[row][0] = c * m.m[row][0] + s * m.m[row][2];
        world.m[row][1] = m.m[row][1];
        world.m[row][2] = c * m.m[row][2] - s * m.m[row][0];
    }
    for (int axis = 0; axis < 3; ++axis)
    {
        world.m[3][axis] += squad.mPositions[man * 3 + axis];
    }
    return world;
}

TEST_P(SquadVerticesTest, EveryMansWeaponAndShieldOnTheProcessorIsItsMeshInHisWorldTransform)
{
    CVSquad* squad = Squad({3, 1, 10, 1, 2, 40, 4}, 4);
    mSoldier.Arm(squad, true);
    squad->mManFlags[5] = SQUAD_MAN_HIDE_WEAPON;
    squad->mManFlags[6] = SQUAD_MAN_HIDE_SHIELD | SQUAD_MAN_BLOOD_HALF;
    squad->mManFlags[7] = SQUAD_MAN_BLOOD_HALF;
    gSquadShadowHook = CapturingHook;
    gAttachmentBatches = true;
    squad->RenderAttachmentsFixed(mDevice->mSquadStreamA, mDevice->mSquadStreamB, 1.0f);
    for (u32 slot = 0; slot < SQUAD_ATTACHMENT_SLOTS; ++slot)
    {
        SCOPED_TRACE(slot);
        const TAddonMesh* addon = squad->mAttachments[slot];
        const u32 vertices = AddonVertexCount(addon);
        std::vector<float> a;
        std::vector<float> b;
        for (const TBatch& batch : gBatches)
        {
            if (batch.slot == static_cast<s32>(slot))
            {
                a.insert(a.end(), batch.a.begin(), batch.a.end());
                b.insert(b.end(), batch.b.begin(), batch.b.end());
            }
        }
        // The men in order of their index, each shown one once.
        size_t at = 0;
        for (u32 man = 0; man < squad->mNumMen; ++man)
        {
            if ((squad->mManFlags[man] & (1u << slot)) != 0)
            {
                continue;
            }
            ASSERT_LE((at + vertices) * PLAIN, a.size()) << "man " << man;
            const CVMatrix43 w = AttachmentWorld(*squad, man, slot);
            const u32 h = squad_draw::VariantHash(squad->mSeed, man, slot);
            float du = addon->mVariants ? 0.5f * static_cast<float>(h & 1) : 0.0f;
            const float dv = addon->mVariants ? 0.5f * static_cast<float>((h >> 3) & 1) : 0.0f;
            if (addon->mBloodHalves)
            {
                du = du * 0.5f + ((squad->mManFlags[man] & SQUAD_MAN_BLOOD_HALF) ? 0.5f : 0.0f);
            }
            u32 wrong = 0;
            for (u32 n = 0; n < vertices; ++n, ++at)
            {
                const float* in = &addon->mVertices[n * PLAIN];
                float expected[PLAIN];
                for (int j = 0; j < 3; ++j)
                {
                    expected[j] =
                        in[0] * w.m[0][j] + in[1] * w.m[1][j] + in[2] * w.m[2][j] + w.m[3][j];
                    expected[3 + j] = in[3] * w.m[0][j] + in[4] * w.m[1][j] + in[5] * w.m[2][j];
                }
                expected[6] = in[6] + du;
                expected[7] = in[7] + dv;
                const float shadow[SHADOW] = {
                    expected[0], expected[1] - squad->mPositions[man * 3 + 1], expected[2]};
                wrong += std::equal(expected, expected + PLAIN, &a[at * PLAIN]) &&
                                 std::equal(shadow, shadow + SHADOW, &b[at * SHADOW])
                             ? 0
                             : 1;
            }
            EXPECT_EQ(wrong, 0u) << "man " << man;
        }
        EXPECT_EQ(at * PLAIN, a.size());
    }
}

// The matrices of each attachment draw as the hook saw them before its shadow redraw.
std::vector<D3DMATRIX> gSkinCaptured[SQUAD_ATTACHMENT_SLOTS];

void SkinCapturingHook(CVSquad*, IDirect3DVertexBuffer9*, u32 men, s32 slot)
{
    if (slot >= 0)
    {
        gSkinCaptured[slot].insert(gSkinCaptured[slot].end(), gSkinMatrices, gSkinMatrices + men);
    }
}

TEST_P(SquadVerticesTest, EveryMansWeaponAndShieldMatrixForTheEffectIsHisWorldTransform)
{
    LoadSquadEffect("DATA\\GFX\\shaders.fx");
    ASSERT_NE(gSquadEffect, nullptr);
    // More men than one draw takes, in every facing, some blended, one culled, one unarmed.
    CVSquad* squad = Squad({3, 1, 10, 1, 2, 40, 4}, 6);
    mSoldier.Arm(squad, true);
    squad->mStates[8] = static_cast<s8>(-squad->mStates[8]);
    squad->mManFlags[5] = SQUAD_MAN_HIDE_WEAPON;
    for (auto& captured : gSkinCaptured)
    {
        captured.clear();
    }
    gSquadShadowHook = SkinCapturingHook;
    squad->RenderAttachmentsShader();
    for (u32 slot = 0; slot < SQUAD_ATTACHMENT_SLOTS; ++slot)
    {
        SCOPED_TRACE(slot);
        size_t at = 0;
        for (u32 man = 0; man < squad->mNumMen; ++man)
        {
            if (squad->mStates[man] <= 0 || (squad->mManFlags[man] & (1u << slot)) != 0)
            {
                continue;
            }
            ASSERT_LT(at, gSkinCaptured[slot].size()) << "man " << man;
            const CVMatrix43 w = AttachmentWorld(*squad, man, slot);
            const D3DMATRIX& m = gSkinCaptured[slot][at++];
            u32 wrong = 0;
            for (int row = 0; row < 4; ++row)
            {
                const float expected[4] = {w.m[row][0], w.m[row][1], w.m[row][2],
                                           row == 3 ? 1.0f : 0.0f};
                wrong += std::equal(expected, expected + 4, m.m[row]) ? 0 : 1;
            }
            EXPECT_EQ(wrong, 0u) << "man " << man;
        }
        EXPECT_EQ(at, gSkinCaptured[slot].size());
    }
}

std::string UnitName(const ::testing::TestParamInfo<squad_draw::eVectorUnit>& info)
{
    const char* const names[] = {"SSE2", "AVX", "AVX512"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(EveryVectorUnit, SquadVerticesTest,
                         ::testing::Values(squad_draw::eVectorUnitSSE2, squad_draw::eVectorUnitAVX,
                                           squad_draw::eVectorUnitAVX512),
                         UnitName);
} // namespace
