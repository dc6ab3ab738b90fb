// The squad body renderers on the null adapter: batches of whole men in the 16,384-vertex
// stream, one sampled pose for men in the same pose, each man turned and moved into place with
// his texture variant, the shadow copy and the hook, the technique and layout chosen, lock
// failures, the rigid renderer over a frame tree, and the device's call for one squad.
#include "engine/addon_mesh.h"
#include "engine/device.h"
#include "engine/frame.h"
#include "engine/index_buffer_store.h"
#include "engine/mesh.h"
#include "engine/render_device.h"
#include "engine/squad_poses.h"
#include "squad_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
using test::SquadTest;
using test::TUnitOptions;
using test::UnitModel;

constexpr u32 PLAIN = SQUAD_PLAIN_FLOATS;

class SquadRenderTest : public SquadTest
{
protected:
    void SetUp() override
    {
        SquadTest::SetUp();
        OpenScene();
    }
    // A clone of men men of a unit of the given vertex count, slots 0 to 2 bound, standing in
    // a line.
    CVSquad* Squad(u32 men, u32 vertices = 24)
    {
        TUnitOptions options;
        options.vertices = vertices;
        mPrototype = Prototype(UnitModel(options));
        CVSquad* squad = Clone(mPrototype, men);
        test::BindSlots(squad, 3);
        test::StandInLine(squad);
        return squad;
    }
    // Another clone of the last prototype, bound and in line as Squad leaves it.
    CVSquad* Another(u32 men)
    {
        CVSquad* squad = Clone(mPrototype, men);
        test::BindSlots(squad, 3);
        test::StandInLine(squad);
        return squad;
    }
    void Render(CVSquad* squad)
    {
        squad->RenderSkinned(mDevice->mSquadStreamA, mDevice->mSquadStreamB);
    }
    TD3D9Counters Counters() const { return D3D9GetCounters(mDevice->mD3DDevice); }
    u32 Stride() const
    {
        IDirect3DVertexBuffer9* buffer = nullptr;
        UINT offset = 0;
        UINT stride = 0;
        mDevice->mD3DDevice->GetStreamSource(0, &buffer, &offset, &stride);
        if (buffer != nullptr)
        {
            buffer->Release();
        }
        return stride;
    }

    CVSquad* mPrototype = nullptr;
};

struct THookCall
{
    CVSquad* squad;
    IDirect3DVertexBuffer9* streamB;
    u32 men;
    s32 slot;
    u32 cursor;
};
std::vector<THookCall> gHookCalls;

void RecordingHook(CVSquad* squad, IDirect3DVertexBuffer9* streamB, u32 men, s32 slot)
{
    gHookCalls.push_back(
        {squad, streamB, men, slot, CVDevice::GetSystemDevice()->mSquadStreamCursor});
    squad->DrawShadowBatch(slot, men);
}

TEST_F(SquadRenderTest, AHundredMenOfThreeHundredVerticesAreTwoBatchesOfWholeMen)
{
    CVSquad* squad = Squad(100, 300);
    const TD3D9Counters before = Counters();
    Render(squad);
    const TD3D9Counters after = Counters();
    // 54 men fill the stream to vertex 16,199; the other 46 start again from vertex 0.
    EXPECT_EQ(after.drawCalls - before.drawCalls, 2u);
    // Every man's triangles are drawn but those left out as back faces.
    EXPECT_EQ(after.primitives - before.primitives + gRenderStats[eRenderStatCulledTriangles],
              100u * 298u);
    EXPECT_EQ(gRenderStats[eRenderStatBatches], 2u);
    EXPECT_EQ(gRenderStats[eRenderStatDraws], 2u);
    EXPECT_EQ(gRenderStats[eRenderStatTriangles], 100u * 298u);
    EXPECT_EQ(gRenderStats[eRenderStatVertices], 100u * 300u);
    EXPECT_EQ(mDevice->mSquadStreamCursor, 46u * 300u);
    const TD3D9LockInfo locks = D3D9GetLockInfo(mDevice->mSquadStreamA);
    EXPECT_EQ(locks.lockCount, 2u);
    EXPECT_EQ(locks.lastFlags, static_cast<DWORD>(D3DLOCK_DISCARD));
    EXPECT_FALSE(locks.locked);
    // Everybody in the same pose: one sample for the squad.
    EXPECT_EQ(gRenderStats[eRenderStatPoses], 1u);
}

TEST_F(SquadRenderTest, SmallerMenShareTheStreamWithNoOverwriteLocks)
{
    // Two squads of one pass: the second continues where the first ended.
    CVSquad* first = Squad(10, 24);
    CVSquad* second = Clone(mPrototype, 10);
    test::BindSlots(second, 3);
    test::StandInLine(second);
    Render(first);
    EXPECT_EQ(mDevice->mSquadStreamCursor, 240u);
    Render(second);
    // Each squad's pass starts from vertex 0 with a discarding lock.
    EXPECT_EQ(mDevice->mSquadStreamCursor, 240u);
    EXPECT_EQ(D3D9GetLockInfo(mDevice->mSquadStreamA).lastFlags,
              static_cast<DWORD>(D3DLOCK_DISCARD));
    // A squad larger than a batch goes on with no-overwrite while whole men still fit.
    CVSquad* big = Squad(200, 100);
    Render(big);
    // 163 men a batch, then 37 more after them: (16,384 - 16,300) / 100 = 0 would start over,
    // so they go from vertex 0.
    EXPECT_EQ(mDevice->mSquadStreamCursor, 37u * 100u);
    // Bodies never leave room for another whole man; attachments do, 48 men a batch: a squad of
    // 60 with swords draws its first 48 swords after a discarding lock and the other 12 after
    // them in the stream under a no-overwrite lock.
    CVSquad* armed = Squad(60, 24);
    armed->mAttachments[SQUAD_WEAPON_SLOT] = Addon(test::AddonModel({}));
    const u32 swordVertices = AddonVertexCount(armed->mAttachments[SQUAD_WEAPON_SLOT]);
    const TD3D9LockInfo before = D3D9GetLockInfo(mDevice->mSquadStreamA);
    Render(armed);
    const TD3D9LockInfo after = D3D9GetLockInfo(mDevice->mSquadStreamA);
    EXPECT_EQ(after.lockCount - before.lockCount, 3u) << "the bodies and two sword batches";
    EXPECT_EQ(after.lastFlags, static_cast<DWORD>(D3DLOCK_NOOVERWRITE));
    EXPECT_EQ(mDevice->mSquadStreamCursor, 60u * swordVertices);
}

TEST_F(SquadRenderTest, MenInOnePoseShareOneSampleAndBlendsAreSampledApart)
{
    CVSquad* squad = Squad(6);
    // Men 0, 3 and 5 stand at frame 4 of slot 0; 1 and 2 at frame 6 of slot 0 blending with
    // slot 1 in two different ways; 4 at frame 9. Men of one key come in any order, so the
    // blended men have a frame of their own.
    const u32 frames[6] = {4, 6, 6, 4, 9, 4};
    memcpy(squad->mFrames, frames, sizeof(frames));
    squad->mBlends[1] = (128u << 24) | (1u << 16) | 3u;
    squad->mBlends[2] = (128u << 24) | (1u << 16) | 5u;
    Render(squad);
    EXPECT_EQ(gRenderStats[eRenderStatPoses], 4u);
    // Two men with the same blend word share too.
    memset(gRenderStats, 0, sizeof(gRenderStats));
    squad->mBlends[2] = squad->mBlends[1];
    Render(squad);
    EXPECT_EQ(gRenderStats[eRenderStatPoses], 3u);
}

TEST_F(SquadRenderTest, EachManIsTurnedByHisFacingAndMovedToHisPlace)
{
    CVSquad* squad = Squad(1);
    squad->mPositions[0] = 100.0f;
    squad->mPositions[1] = 5.0f;
    squad->mPositions[2] = 50.0f;
    squad->mFacings[0] = 90.0f;
    gSquadShadowHook = RecordingHook;
    gHookCalls.clear();
    Render(squad);
    // Body vertex 13 rests at (3, 1, 0) with the normal (0, 0, 1): a quarter turn takes x to -z
    // and z to x.
    const std::vector<float> a = ReadStream(mDevice->mSquadStreamA);
    const float* v = &a[13 * PLAIN];
    EXPECT_NEAR(v[0], 100.0f, 1e-4f);
    EXPECT_NEAR(v[1], 6.0f, 1e-4f);
    EXPECT_NEAR(v[2], 47.0f, 1e-4f);
    EXPECT_NEAR(v[3], 1.0f, 1e-4f);
    EXPECT_NEAR(v[4], 0.0f, 1e-4f);
    EXPECT_NEAR(v[5], 0.0f, 1e-4f);
    // The texture coordinate is the bind pose's (plus the variant, none for man 0 of seed 0).
    EXPECT_FLOAT_EQ(v[6], squad->mUVs[26]);
    EXPECT_FLOAT_EQ(v[7], squad->mUVs[27]);
    // The shadow copy keeps the pose's own height.
    const std::vector<float> b = ReadStream(mDevice->mSquadStreamB);
    EXPECT_NEAR(b[13 * 3], 100.0f, 1e-4f);
    EXPECT_NEAR(b[13 * 3 + 1], 1.0f, 1e-4f);
    EXPECT_NEAR(b[13 * 3 + 2], 47.0f, 1e-4f);
    // The hook saw the batch written, once, before its draw.
    ASSERT_EQ(gHookCalls.size(), 1u);
    EXPECT_EQ(gHookCalls[0].squad, squad);
    EXPECT_EQ(gHookCalls[0].streamB, mDevice->mSquadStreamB);
    EXPECT_EQ(gHookCalls[0].men, 1u);
    EXPECT_EQ(gHookCalls[0].slot, -1);
    EXPECT_EQ(gRenderStats[eRenderStatShadowBatches], 1u);
    EXPECT_EQ(gRenderStats[eRenderStatDraws], 1u);
}

TEST_F(SquadRenderTest, MenPlacedFromASharedPoseWriteWhatEachWritesAlone)
{
    // Five men in one pose, each turned, moved and varied his own way: placed from the pose
    // prepared once for all of them, each man's vertices (and shadow copy) are bit for bit what
    // he gets drawn alone.
    constexpr u32 MEN = 5;
    CVSquad* squad = Squad(MEN);
    squad->mSeed = 0x5A5A1234;
    for (u32 i = 0; i < MEN; ++i)
    {
        squad->mPositions[i * 3 + 1] = 0.25f * static_cast<float>(i);
        squad->mPositions[i * 3 + 2] = -7.0f * static_cast<float>(i);
        squad->mFacings[i] = 37.0f * static_cast<float>(i) - 20.0f;
        squad->mFrames[i] = 3;
    }
    gSquadShadowHook = RecordingHook;
    const u32 floats = squad->mNumVertices * PLAIN;
    const u32 shadowFloats = squad->mNumVertices * 3;
    Render(squad);
    EXPECT_EQ(gRenderStats[eRenderStatPoses], 1u);
    const std::vector<float> together = ReadStream(mDevice->mSquadStreamA);
    const std::vector<float> shadows = ReadStream(mDevice->mSquadStreamB);
    std::vector<bool> matched(MEN, false);
    for (u32 man = 0; man < MEN; ++man)
    {
        for (u32 i = 0; i < MEN; ++i)
        {
            squad->mStates[i] = i == man ? 1 : 0;
        }
        Render(squad);
        const std::vector<float> alone = ReadStream(mDevice->mSquadStreamA);
        const std::vector<float> shadow = ReadStream(mDevice->mSquadStreamB);
        bool found = false;
        for (u32 slot = 0; slot < MEN && !found; ++slot)
        {
            found = !matched[slot] &&
                    memcmp(&together[slot * floats], alone.data(), floats * sizeof(float)) == 0 &&
                    memcmp(&shadows[slot * shadowFloats], shadow.data(),
                           shadowFloats * sizeof(float)) == 0;
            matched[slot] = matched[slot] || found;
        }
        EXPECT_TRUE(found) << "man " << man;
    }
}

TEST_F(SquadRenderTest, TextureVariantsComeFromTheSeedAndTheMansIndex)
{
    struct TCase
    {
        u32 seed;
        u8 flags;
        u32 man;
        float u;
        float v;
    };
    // Seed 0: man 5 hashes to 0x2E137503, man 2 to 0x126E2ECE.
    const TCase cases[] = {
        {0, 0, 5, 0.5f, 0.0f},
        {0, 0, 2, 0.0f, 0.5f},
        {0, 2, 5, 0.0f, 0.0f},
        {0, 2, 2, 0.0f, 0.0f},
        {0, 1, 5, 0.5f, 0.0f},
        {0, 1, 2, 0.0f, 0.0f},
        // Seed 2 shifted right by (5 & 3) + 1 = 2 bits is 0: man 5 as with seed 0.
        {2, 0, 5, 0.5f, 0.0f},
        // Seed 0x10 shifted by (2 & 3) + 1 = 3 bits gives 2: man 2's hash gains bit 1 only.
        {0x10, 0, 2, 0.0f, 0.5f},
        // Seed 0x20 shifted by 2 bits for man 1 gives 8: bit 3 flips the v variant.
        {0x20, 0, 1, 0.5f, 0.5f},
    };
    CVSquad* squad = Squad(6);
    for (u32 i = 0; i < 6; ++i)
    {
        squad->mFrames[i] = i; // sorted by frame: man i is written i-th
    }
    for (const TCase& c : cases)
    {
        squad->mSeed = c.seed;
        squad->mVariantFlags = c.flags;
        Render(squad);
        const std::vector<float> a = ReadStream(mDevice->mSquadStreamA);
        // Vertex 0 of each man rests at texture coordinate (0, 0).
        const float* v = &a[c.man * 24 * PLAIN];
        EXPECT_FLOAT_EQ(v[6], c.u) << c.seed << " " << int(c.flags) << " " << c.man;
        EXPECT_FLOAT_EQ(v[7], c.v) << c.seed << " " << int(c.flags) << " " << c.man;
    }
}

TEST_F(SquadRenderTest, TheEffectDrawsWithTheTechniqueOfTheShaderLevelAndLayout)
{
    CVSquad* squad = Squad(3);
    test::ScopedWorkingFolder working(test::gGeneratedData);
    LoadSquadEffect("DATA\\GFX\\shaders.fx");
    ASSERT_NE(gSquadEffect, nullptr);
    const TSquadEffectHandles& h = gSquadEffectHandles;
    const struct
    {
        u32 level;
        D3DXHANDLE technique;
        u32 stride;
    } cases[] = {{SQUAD_SHADER_FULL, h.mDefaultTechnique, 32},
                 {SQUAD_SHADER_LOW, h.mLowTechnique, 32},
                 {SQUAD_SHADER_FIXED, h.mAddonShadowTechniques, 32}};
    for (const auto& c : cases)
    {
        gSquadEffect->SetTechnique(h.mAddonShadowTechniques);
        squad->mShaderLevel = c.level;
        const u32 draws = Counters().drawCalls;
        Render(squad);
        EXPECT_EQ(gSquadEffect->GetCurrentTechnique(), c.technique) << c.level;
        EXPECT_EQ(Stride(), c.stride) << c.level;
        EXPECT_EQ(Counters().drawCalls, draws + 1) << c.level;
    }
    // With shaders off for the engine everything is the fixed-function path.
    squad->mShaderLevel = SQUAD_SHADER_FULL;
    gSquadEffect->SetTechnique(h.mAddonShadowTechniques);
    gEngineNoShaders = 1;
    Render(squad);
    gEngineNoShaders = 0;
    EXPECT_EQ(gSquadEffect->GetCurrentTechnique(), h.mAddonShadowTechniques);
    DWORD fvf = 0;
    mDevice->mD3DDevice->GetFVF(&fvf);
    EXPECT_EQ(fvf, static_cast<DWORD>(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1));
}

TEST_F(SquadRenderTest, ANormalMappedUnitIsWrittenInTheLayoutItIsDrawnIn)
{
    // Tangents make the unit normal-mapped.
    CGltfWriter writer;
    const int root = writer.AddNode("Root", -1);
    const int body = writer.AddNode("Body", root);
    TGltfPrimitive shape = test::BodyOfVertices(24);
    for (u32 v = 0; v < 24; ++v)
    {
        shape.tangents.insert(shape.tangents.end(), {1.0f, 0.0f, 0.0f, 1.0f});
    }
    shape.material = writer.AddMaterial("unit", writer.AddImage("MAPPED.tga"));
    writer.AddMesh(body, "Body", {shape}, writer.AddSkin({root}));
    writer.AddAnimation("Still", {{root, "translation", {0.0f}, {0.0f, 0.0f, 0.0f}, false}});
    Write("MAPPED_N.DDS", "a placeholder stands in");
    Write("MAPPED-fx.DDS", "a placeholder stands in");
    CVSquad* prototype = Prototype(writer.Encode());
    ASSERT_EQ(prototype->mNormalMapped, 1);
    prototype->mShaderLevel = SQUAD_SHADER_FULL;
    CVSquad* squad = Clone(prototype, 2);
    test::BindSlots(squad, 1);
    test::StandInLine(squad);
    squad->mPositions[3] = 40.0f;
    test::ScopedWorkingFolder working(test::gGeneratedData);
    LoadSquadEffect("DATA\\GFX\\shaders.fx");
    Render(squad);
    EXPECT_EQ(gSquadEffect->GetCurrentTechnique(), gSquadEffectHandles.mNormalMappedTechnique);
    EXPECT_EQ(Stride(), 56u);
    EXPECT_EQ(mDevice->mSquadBatchNormalMapped, 1);
    std::vector<float> a = ReadStream(mDevice->mSquadStreamA);
    // Man 1's vertex 0: position (40, 0, 0), tangent (1, 0, 0), uv (0, 0) in 14 floats.
    EXPECT_FLOAT_EQ(a[24 * 14], 40.0f);
    EXPECT_FLOAT_EQ(a[24 * 14 + 6], 1.0f);
    // Without the effect the fixed-function pipeline reads 8 floats a vertex: so they are
    // written, the texture coordinate right after the normal (man 1's variant is the right
    // half).
    LoadSquadEffect(nullptr);
    Render(squad);
    EXPECT_EQ(Stride(), 32u);
    a = ReadStream(mDevice->mSquadStreamA);
    EXPECT_FLOAT_EQ(a[24 * PLAIN], 40.0f);
    EXPECT_FLOAT_EQ(a[24 * PLAIN + 6], 0.5f);
    EXPECT_FLOAT_EQ(a[24 * PLAIN + 7], 0.0f);
}

TEST_F(SquadRenderTest, ALockThatFailsIsTriedAgainAndTwoFailuresDrawNothing)
{
    CVSquad* squad = Squad(4);
    D3D9FailVertexBufferLocks(mDevice->mD3DDevice, 1, D3DERR_INVALIDCALL);
    u32 draws = Counters().drawCalls;
    Render(squad);
    EXPECT_TRUE(mLog.Has("FAILED LOCK...."));
    EXPECT_EQ(Counters().drawCalls, draws + 1);
    D3D9FailVertexBufferLocks(mDevice->mD3DDevice, 2, D3DERR_INVALIDCALL);
    draws = Counters().drawCalls;
    Render(squad);
    EXPECT_EQ(Counters().drawCalls, draws);
    EXPECT_FALSE(D3D9GetLockInfo(mDevice->mSquadStreamA).locked);
    // The next frame draws again.
    Render(squad);
    EXPECT_EQ(Counters().drawCalls, draws + 1);
}

TEST_F(SquadRenderTest, MenNotDrawnGetNoKeyAndASquadWithoutMenDrawsNoBody)
{
    CVSquad* squad = Squad(5);
    squad->mStates[1] = 0;
    squad->mStates[3] = -1;
    Render(squad);
    EXPECT_EQ(gRenderStats[eRenderStatTriangles], 3u * squad->mNumTriangles);
    const u32 draws = Counters().drawCalls;
    memset(squad->mStates, 0, squad->mNumMen);
    squad->mStates[2] = -3;
    Render(squad);
    EXPECT_EQ(Counters().drawCalls, draws);
}

// Men of two squads of one mesh: the first's in two poses (frames 1 and 2 of slot 0), the
// second's in one of them and a third (frame 3 of slot 1), one of his men blending.
void StandInThreePoses(CVSquad* first, CVSquad* second)
{
    const u32 firstFrames[6] = {1, 2, 1, 2, 2, 1};
    memcpy(first->mFrames, firstFrames, sizeof(firstFrames));
    for (u32 i = 0; i < second->mNumMen; ++i)
    {
        second->mFrames[i] = i < 3 ? 2 : 3;
        second->mStates[i] = i < 3 ? 1 : 2;
        second->mFacings[i] = 30.0f * static_cast<float>(i);
    }
    second->mBlends[5] = (64u << 24) | (2u << 16) | 1u;
}

TEST_F(SquadRenderTest, APassSamplesEachPoseOnceForEverySquadOfItsMesh)
{
    CVSquad* first = Squad(6);
    CVSquad* second = Another(6);
    StandInThreePoses(first, second);
    struct TCase
    {
        bool pass;
        u32 firstPoses;
        u32 bothPoses;
    };
    // Within a pass the second squad samples only what the first did not: frame 3 of slot 1
    // and the blended man's pose. Outside one, each squad samples its own poses.
    for (const TCase c : {TCase{true, 2, 4}, TCase{false, 2, 5}})
    {
        memset(gRenderStats, 0, sizeof(gRenderStats));
        if (c.pass)
        {
            mDevice->BeginFrameStates();
        }
        Render(first);
        EXPECT_EQ(gRenderStats[eRenderStatPoses], c.firstPoses) << c.pass;
        Render(second);
        EXPECT_EQ(gRenderStats[eRenderStatPoses], c.bothPoses) << c.pass;
        if (c.pass)
        {
            mDevice->EndFrameStates();
        }
    }
    // A new pass samples afresh.
    memset(gRenderStats, 0, sizeof(gRenderStats));
    mDevice->BeginFrameStates();
    Render(second);
    mDevice->EndFrameStates();
    EXPECT_EQ(gRenderStats[eRenderStatPoses], 3u);
}

TEST_F(SquadRenderTest, MenPlacedFromPosesKeptForThePassWriteWhatTheyWriteAlone)
{
    CVSquad* first = Squad(6);
    CVSquad* second = Another(6);
    StandInThreePoses(first, second);
    second->mSeed = 0x7331;
    gSquadShadowHook = RecordingHook;
    // The second squad after the first in one pass: its men in the first's pose are placed
    // from the pose the first sampled and laid out.
    mDevice->BeginFrameStates();
    Render(first);
    Render(second);
    mDevice->EndFrameStates();
    const size_t floats = static_cast<size_t>(second->mNumMen) * second->mNumVertices * PLAIN;
    const size_t shadowFloats = static_cast<size_t>(second->mNumMen) * second->mNumVertices * 3;
    const std::vector<float> kept = ReadStream(mDevice->mSquadStreamA);
    const std::vector<float> keptShadow = ReadStream(mDevice->mSquadStreamB);
    // Drawn alone, outside a pass, every pose is sampled for the squad itself.
    Render(second);
    const std::vector<float> alone = ReadStream(mDevice->mSquadStreamA);
    const std::vector<float> aloneShadow = ReadStream(mDevice->mSquadStreamB);
    EXPECT_EQ(memcmp(kept.data(), alone.data(), floats * sizeof(float)), 0);
    EXPECT_EQ(memcmp(keptShadow.data(), aloneShadow.data(), shadowFloats * sizeof(float)), 0);
}

TEST_F(SquadRenderTest, PosesBeyondTheRoomOfAPassAreSampledForTheirMenAlone)
{
    // Four squads of 256 men of 300 vertices, every man in a pose of his own: more poses than
    // a pass keeps.
    constexpr u32 VERTICES = 300;
    constexpr u32 SQUADS = 4;
    const u64 perPose = static_cast<u64>(VERTICES) * PLAIN * (1 + SQUAD_POSE_LAYOUT_FACTOR);
    const u64 room = SQUAD_POSE_CACHE_FLOATS / perPose;
    ASSERT_LT(room, SQUADS * SQUAD_MAX_MEN);
    ASSERT_GT(room, (SQUADS - 1) * SQUAD_MAX_MEN);
    std::vector<CVSquad*> squads{Squad(SQUAD_MAX_MEN, VERTICES)};
    while (squads.size() < SQUADS)
    {
        squads.push_back(Another(SQUAD_MAX_MEN));
    }
    for (u32 s = 0; s < SQUADS; ++s)
    {
        for (u32 i = 0; i < SQUAD_MAX_MEN; ++i)
        {
            squads[s]->mFrames[i] = s * SQUAD_MAX_MEN + i;
        }
    }
    mDevice->BeginFrameStates();
    for (CVSquad* squad : squads)
    {
        Render(squad);
    }
    EXPECT_EQ(gSquadPoses.Count(), room);
    mDevice->EndFrameStates();
    EXPECT_EQ(gRenderStats[eRenderStatPoses], SQUADS * SQUAD_MAX_MEN);
    // The last squad, partly kept and partly not, wrote what it writes alone.
    const std::vector<float> inPass = ReadStream(mDevice->mSquadStreamA);
    Render(squads.back());
    const std::vector<float> alone = ReadStream(mDevice->mSquadStreamA);
    EXPECT_EQ(inPass, alone);
}

// A squad of rigid men: a frame tree of one quad, posed at the frame number, with the
// squad's own texture coordinates and replicated indices made by its owner.
class SquadRigidTest : public SquadRenderTest
{
protected:
    CVSquad* RigidSquad(u32 men, u32 vertices = 4)
    {
        CVSquad* squad = Track(new CVSquad);
        squad->Init(men);
        squad->mFrame = new CVFrame;
        CVMesh* mesh = new CVMesh;
        mesh->SetVertexCount(vertices, MESH_STREAM_NORMALS);
        mesh->SetFaceCount(2);
        const float positions[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
        const u16 faces[6] = {0, 1, 2, 0, 2, 3};
        memcpy(mesh->mPositionStream, positions, sizeof(positions));
        for (u32 v = 0; v < vertices; ++v)
        {
            mesh->mNormalStream[v * 3 + 2] = 1.0f;
        }
        memcpy(mesh->mFaces, faces, sizeof(faces));
        mesh->mFaceTextures[0] = mesh->mFaceTextures[1] = nullptr;
        squad->mFrame->mMesh = mesh;
        squad->mFrame->mLocal.m[3][1] = 2.0f;
        squad->mNumVertices = vertices;
        squad->mNumTriangles = 2;
        squad->mIndices = static_cast<u16*>(malloc(sizeof(faces)));
        memcpy(squad->mIndices, faces, sizeof(faces));
        squad->mUVs = static_cast<float*>(calloc(vertices * 2, sizeof(float)));
        squad->mUVs[2] = 1.0f;
        const u32 copies = SQUAD_VOXTAR_BUFFER_VERTICES / vertices;
        squad->mIndexRange = mDevice->AllocIB(INDEX_FLAG_16BIT, 6 * copies);
        squad->mIndexRange->Lock();
        for (u32 k = 0; k < copies; ++k)
        {
            for (u32 j = 0; j < 6; ++j)
            {
                squad->mIndexRange->SetIndex(k * 6 + j, faces[j] + k * vertices);
            }
        }
        squad->mIndexRange->Unlock();
        squad->mAnimFrames[0] = 10;
        test::StandInLine(squad);
        return squad;
    }
};

TEST_F(SquadRigidTest, RigidMenArePosedFromTheFrameTreeAndDrawnWithoutTheEffect)
{
    test::ScopedWorkingFolder working(test::gGeneratedData);
    LoadSquadEffect("DATA\\GFX\\shaders.fx");
    CVSquad* squad = RigidSquad(3);
    squad->mShaderLevel = SQUAD_SHADER_FULL;
    squad->mFacings[2] = 180.0f;
    gSquadEffect->SetTechnique(gSquadEffectHandles.mAddonShadowTechniques);
    const u32 draws = Counters().drawCalls;
    mDevice->RenderSquad(squad);
    EXPECT_EQ(Counters().drawCalls, draws + 1);
    EXPECT_EQ(gSquadEffect->GetCurrentTechnique(), gSquadEffectHandles.mAddonShadowTechniques);
    EXPECT_EQ(Stride(), 32u);
    EXPECT_EQ(gRenderStats[eRenderStatPoses], 0u) << "rigid poses are not counted as samples";
    EXPECT_EQ(mDevice->mSquadBatchNormalMapped, 0);
    const std::vector<float> a = ReadStream(mDevice->mSquadStreamA);
    // Man 2 (at x 40, turned about) has the quad's vertex 1 (1, 2, 0 in the tree) at (39, 2, 0),
    // its texture coordinate from the squad's own.
    const float* v = &a[(2 * 4 + 1) * PLAIN];
    EXPECT_NEAR(v[0], 39.0f, 1e-4f);
    EXPECT_NEAR(v[1], 2.0f, 1e-4f);
    EXPECT_NEAR(v[2], 0.0f, 1e-4f);
    EXPECT_FLOAT_EQ(v[6], 1.0f);
}

TEST_F(SquadRigidTest, ARigidSquadWithItsOwnStreamsDrawsFromThemFromVertexZero)
{
    CVSquad* squad = RigidSquad(3);
    squad->CreateVertexBuffers();
    ASSERT_NE(squad->mVertexBuffer, nullptr);
    mDevice->mSquadStreamCursor = 500;
    mDevice->RenderSquad(squad);
    IDirect3DVertexBuffer9* buffer = nullptr;
    UINT offset = 0;
    UINT stride = 0;
    mDevice->mD3DDevice->GetStreamSource(0, &buffer, &offset, &stride);
    EXPECT_EQ(buffer, squad->mVertexBuffer);
    buffer->Release();
    EXPECT_EQ(mDevice->mSquadStreamCursor, 12u);
    const std::vector<float> own = ReadStream(squad->mVertexBuffer);
    EXPECT_NEAR(own[(1 * 4 + 1) * PLAIN], 21.0f, 1e-4f);
}

using SquadRigidDeathTest = SquadRigidTest;

TEST_F(SquadRigidDeathTest, AMeshOfMoreThanABatchStopsWhenDrawn)
{
    CVSquad* squad = RigidSquad(1);
    squad->mNumVertices = SQUAD_VOXTAR_BUFFER_VERTICES + 1;
    EXPECT_DEATH(mDevice->RenderSquad(squad), "batch > 0");
}
} // namespace
