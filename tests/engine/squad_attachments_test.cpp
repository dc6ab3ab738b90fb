// Weapons and shields on the null adapter: an attachment model's tagged copies, replicated
// indices, FX points and maps; the shader renderer's draws of up to 48 copies with a matrix and
// texture offset each; the fixed renderer's copies on the processor; FX points handed to the
// callbacks, hidden attachments, blends, blood halves and variants, and the shadow redraws.
#include "engine/index_buffer_store.h"
#include "engine/texture.h"
#include "engine/vertex_decs.h"
#include "squad_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
using test::AddonModel;
using test::SquadTest;
using test::UnitModel;

constexpr u32 BOX_VERTICES = 24;
constexpr u32 BOX_TRIANGLES = 12;

struct TFxCall
{
    float points[SQUAD_FX_POINTS][3];
    u32 man;
};
std::vector<TFxCall> gFxCalls;

void RecordFx(const float points[SQUAD_FX_POINTS][3], CVSquad*, u32 man)
{
    TFxCall call;
    memcpy(call.points, points, sizeof(call.points));
    call.man = man;
    gFxCalls.push_back(call);
}

struct THookCall
{
    IDirect3DVertexBuffer9* streamB;
    u32 men;
    s32 slot;
};
std::vector<THookCall> gHookCalls;

void RecordHook(CVSquad* squad, IDirect3DVertexBuffer9* streamB, u32 men, s32 slot)
{
    gHookCalls.push_back({streamB, men, slot});
    // As the battle view's shadow pass does: the processor's batches are redrawn from the
    // shadow copies.
    if (streamB != nullptr)
    {
        IDirect3DDevice9* device = CVDevice::GetSystemDevice()->mD3DDevice;
        device->SetStreamSource(0, streamB, 0, 3 * sizeof(float));
        device->SetFVF(D3DFVF_XYZ);
    }
    squad->DrawShadowBatch(slot, men);
}

class SquadAttachmentsTest : public SquadTest
{
protected:
    void SetUp() override
    {
        SquadTest::SetUp();
        OpenScene();
        gFxCalls.clear();
        gHookCalls.clear();
    }

    // A clone of men men with the weapon (and the shield when given), slots 0 and 1 bound.
    CVSquad* Armed(u32 men, TAddonMesh* weapon, TAddonMesh* shield = nullptr)
    {
        CVSquad* squad = Clone(Prototype(UnitModel()), men);
        test::BindSlots(squad, 2);
        test::StandInLine(squad);
        squad->mAttachments[SQUAD_WEAPON_SLOT] = weapon;
        squad->mAttachments[SQUAD_SHIELD_SLOT] = shield;
        return squad;
    }
    void LoadEffect()
    {
        test::ScopedWorkingFolder working(test::gGeneratedData);
        LoadSquadEffect("DATA\\GFX\\shaders.fx");
        ASSERT_NE(gSquadEffect, nullptr);
    }
    TD3D9Counters Counters() const { return D3D9GetCounters(mDevice->mD3DDevice); }
};

TEST_F(SquadAttachmentsTest, AnAttachmentModelHoldsFortyEightTaggedCopies)
{
    TAddonMesh* addon = Addon(AddonModel({}));
    ASSERT_EQ(AddonVertexCount(addon), BOX_VERTICES);
    EXPECT_EQ(addon->mCopies, 48u);
    EXPECT_EQ(addon->mMesh->mNoBuffers, false);
    D3DVERTEXBUFFER_DESC desc = {};
    addon->mVertexBuffer->GetDesc(&desc);
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
    EXPECT_EQ(desc.Size, 9u * 4u * BOX_VERTICES * 48u);
    const std::vector<float> copies = ReadStream(addon->mVertexBuffer);
    for (u32 c : {0u, 1u, 47u})
    {
        for (u32 v : {0u, 23u})
        {
            const float* out = &copies[(c * BOX_VERTICES + v) * 9];
            const float* in = &addon->mVertices[v * 8];
            EXPECT_EQ(out[3], static_cast<float>(c));
            EXPECT_EQ(std::vector<float>(out, out + 3), std::vector<float>(in, in + 3));
            EXPECT_EQ(std::vector<float>(out + 4, out + 9), std::vector<float>(in + 3, in + 8));
        }
    }
    // The indices of copy c are the mesh's moved by c copies.
    ASSERT_EQ(addon->mIndexRange->mCount, BOX_TRIANGLES * 3 * 48);
    IDirect3DIndexBuffer9* buffer = addon->mIndexRange->mStore->mIndexBuffer;
    void* data = nullptr;
    buffer->Lock(0, 0, &data, D3DLOCK_READONLY);
    const u16* indices = static_cast<const u16*>(data) + addon->mIndexRange->mStart;
    const u16* mesh = addon->mMesh->GetIndices16();
    EXPECT_EQ(indices[47 * 36 + 5], mesh[5] + 47 * BOX_VERTICES);
    EXPECT_EQ(indices[5], mesh[5]);
    buffer->Unlock();
    // The FX map beside the colour texture.
    const TTexCacheEntry* fx = FindTextureCacheEntry(addon->mFxTexture);
    ASSERT_NE(fx, nullptr);
    EXPECT_STREQ(fx->name, "BLADE-fx.tga");
    EXPECT_EQ(addon->mNormalMap, nullptr);
    EXPECT_EQ(addon->mFxPointMask, 0u);
}

TEST_F(SquadAttachmentsTest, FxPointsAreNumberedByTheirMeshNames)
{
    // Points 0 to 5 sit at heights 10, 12, ... 20.
    TAddonMesh* addon = Addon(AddonModel({"!3_tip", "#7edge", "!9", "#x", "Grip!-1", "#2", "#-4"}));
    EXPECT_EQ(addon->mFxPointMask, (1u << 3) | (1u << 7) | (1u << 0) | (1u << 2));
    EXPECT_NEAR(addon->mFxPoints[3][1], 10.0f, 1e-4f);
    EXPECT_NEAR(addon->mFxPoints[7][1], 12.0f, 1e-4f);
    EXPECT_NEAR(addon->mFxPoints[0][1], 16.0f, 1e-4f) << "no number after the marker is 0";
    EXPECT_NEAR(addon->mFxPoints[2][1], 20.0f, 1e-4f);
    EXPECT_NEAR(addon->mFxPoints[2][0], 0.0f, 1e-4f);
    EXPECT_TRUE(mLog.Has("Object !9 is an FX point with too high an index"));
    EXPECT_FALSE(mLog.Has("Grip!-1"));
    // A negative number other than -1 has no place before the table either.
    EXPECT_TRUE(mLog.Has("Object #-4 is an FX point with a negative index"));
    // Marks named with "!" are drawn with the blade; "#" ones are hidden.
    EXPECT_EQ(AddonVertexCount(addon), 4 * BOX_VERTICES);
}

TEST_F(SquadAttachmentsTest, BloodHalvesHalveTheTextureAcrossAndNormalMapsComeBeside)
{
    TAddonMesh* plain = Addon(AddonModel({}));
    TAddonMesh* bloody = Addon(AddonModel({}), true);
    EXPECT_EQ(bloody->mBloodHalves, 1);
    for (u32 v = 0; v < BOX_VERTICES; ++v)
    {
        EXPECT_FLOAT_EQ(bloody->mVertices[v * 8 + 6], plain->mVertices[v * 8 + 6] * 0.5f);
        EXPECT_FLOAT_EQ(bloody->mVertices[v * 8 + 7], plain->mVertices[v * 8 + 7]);
    }
    EXPECT_FLOAT_EQ(ReadStream(bloody->mVertexBuffer)[7], bloody->mVertices[6]);
    TAddonMesh* mapped = Addon(AddonModel({}, "PLATE.tga", true));
    ASSERT_TRUE(mapped->mMesh->mNormalMapped);
    D3DVERTEXBUFFER_DESC desc = {};
    mapped->mVertexBuffer->GetDesc(&desc);
    EXPECT_EQ(desc.Size, 15u * 4u * BOX_VERTICES * 48u);
    ASSERT_NE(mapped->mNormalMap, nullptr);
    EXPECT_STREQ(FindTextureCacheEntry(mapped->mNormalMap)->name, "PLATE_N.tga");
}

TEST_F(SquadAttachmentsTest, CopiesPastSixteenBitIndicesGetAThirtyTwoBitStore)
{
    // 1,400 vertices x 48 copies pass 65,536.
    CGltfWriter writer;
    TGltfPrimitive big = test::BodyOfVertices(1400);
    big.joints.clear();
    big.weights.clear();
    writer.AddStaticMesh("Pike", big, "PIKE.tga");
    TAddonMesh* addon = Addon(writer.Encode());
    EXPECT_TRUE(addon->mIndexRange->mStore->mFlags & INDEX_FLAG_32BIT);
    IDirect3DIndexBuffer9* buffer = addon->mIndexRange->mStore->mIndexBuffer;
    void* data = nullptr;
    buffer->Lock(0, 0, &data, D3DLOCK_READONLY);
    const u32* indices = static_cast<const u32*>(data) + addon->mIndexRange->mStart;
    const u32 perCopy = AddonTriangleCount(addon) * 3;
    EXPECT_EQ(indices[47 * perCopy + 2], addon->mMesh->GetIndices16()[2] + 47u * 1400u);
    buffer->Unlock();
    // The small ones stay 16-bit.
    EXPECT_TRUE(Addon(AddonModel({}))->mIndexRange->mStore->mFlags & INDEX_FLAG_16BIT);
}

using SquadAttachmentsDeathTest = SquadAttachmentsTest;

TEST_F(SquadAttachmentsDeathTest, AttachmentModelsThatDoNotFitABatchAreRefused)
{
    CGltfWriter empty;
    TGltfPrimitive point;
    AddBox(&point, TBox{}, false);
    empty.AddMesh(empty.AddNode("#0", -1), "#0", {point});
    EXPECT_DEATH(Addon(empty.Encode()),
                 test::LiteralRegex("Addon mesh addon0.gr2 has 0 drawable vertices; an addon "
                                    "mesh must have from 1 to 16384"));
}

TEST_F(SquadAttachmentsTest, TheShaderRendererDrawsFortyEightMenACopyEach)
{
    LoadEffect();
    TAddonMesh* sword = Addon(AddonModel({}));
    CVSquad* squad = Armed(100, sword);
    squad->mShaderLevel = SQUAD_SHADER_FULL;
    squad->mAttachmentTextures[SQUAD_WEAPON_SLOT] = sword->mMesh->GetFirstTexture();
    gSquadShadowHook = RecordHook;
    squad->RenderAttachmentsShader();
    // Three draws of 48, 48 and 4 copies, each followed by its shadow.
    ASSERT_EQ(gHookCalls.size(), 3u);
    EXPECT_EQ(gHookCalls[0].men, 48u);
    EXPECT_EQ(gHookCalls[1].men, 48u);
    EXPECT_EQ(gHookCalls[2].men, 4u);
    EXPECT_EQ(gHookCalls[2].slot, 0);
    EXPECT_EQ(gHookCalls[2].streamB, nullptr);
    EXPECT_EQ(gRenderStats[eRenderStatDraws], 3u);
    EXPECT_EQ(gRenderStats[eRenderStatTriangles], 100u * BOX_TRIANGLES);
    EXPECT_EQ(gSquadEffect->GetCurrentTechnique(), gSquadEffectHandles.mAddonShadowTechniques)
        << "the shadow redraw came last";
    // The last batch's matrices place men 96 to 99: the hand's point, then the man.
    for (u32 n = 0; n < 4; ++n)
    {
        const D3DXMATRIX& m = gSkinMatrices[n];
        EXPECT_NEAR(m._41, 20.0f * (96 + n) + test::UNIT_HAND_X, 1e-3f) << n;
        EXPECT_NEAR(m._42, test::UNIT_HAND_Y, 1e-3f) << n;
        EXPECT_NEAR(m._11, 1.0f, 1e-5f);
        EXPECT_EQ(m._44, 1.0f);
        EXPECT_EQ(gTweakVectors[n].z, 0.0f) << "the man's height";
    }
    // The shadow redraw was given the shadow transforms.
    std::vector<float> shadow(16);
    gSquadEffect->GetFloatArray(gSquadEffectHandles.mShadowMatrix, shadow.data(), 16);
    EXPECT_EQ(shadow[0], 1.0f) << "identity transforms on the null device";
    D3DMATRIX world = {};
    mDevice->mD3DDevice->GetTransform(D3DTS_WORLD, &world);
    EXPECT_EQ(world._41, 0.0f);

    // The last draw comes at the last man even when he carries no weapon.
    gHookCalls.clear();
    squad->mManFlags[99] = SQUAD_MAN_HIDE_WEAPON;
    squad->RenderAttachmentsShader();
    ASSERT_EQ(gHookCalls.size(), 3u);
    EXPECT_EQ(gHookCalls[2].men, 3u);
}

TEST_F(SquadAttachmentsTest, HiddenAndUndrawnMenStillGiveTheirFxPointsWhenAsked)
{
    LoadEffect();
    TAddonMesh* sword = Addon(AddonModel({"#0", "#1"}));
    TAddonMesh* shield = Addon(AddonModel({"#0"}, "SHIELD.tga"));
    CVSquad* squad = Armed(4, sword, shield);
    squad->mFxCallback[SQUAD_WEAPON_SLOT] = RecordFx;
    squad->mFxCallback[SQUAD_SHIELD_SLOT] = RecordFx;
    for (u32 i = 0; i < 4; ++i)
    {
        squad->mFxRequests[SQUAD_WEAPON_SLOT][i] = 1;
    }
    squad->mFxRequests[SQUAD_SHIELD_SLOT][2] = 1;
    squad->mStates[1] = -1; // not drawn; his points still asked for
    squad->mStates[3] = 0;  // nothing at all
    squad->mManFlags[2] = SQUAD_MAN_HIDE_WEAPON;
    gSquadShadowHook = RecordHook;
    squad->RenderAttachmentsShader();
    // Weapon points of men 0 and 1, shield points of man 2.
    ASSERT_EQ(gFxCalls.size(), 3u);
    EXPECT_EQ(gFxCalls[0].man, 0u);
    EXPECT_EQ(gFxCalls[1].man, 1u);
    EXPECT_EQ(gFxCalls[2].man, 2u);
    // Man 1 stands at x 20: his weapon's point 1 (12 up the blade) is at the hand, raised.
    EXPECT_NEAR(gFxCalls[1].points[1][0], 20.0f + test::UNIT_HAND_X, 1e-3f);
    EXPECT_NEAR(gFxCalls[1].points[1][1], test::UNIT_HAND_Y + 12.0f, 1e-3f);
    EXPECT_NEAR(gFxCalls[2].points[0][0], 40.0f + test::UNIT_ARM_X, 1e-3f);
    // Drawn: weapons of man 0 only; shields of men 0 and 2.
    ASSERT_EQ(gHookCalls.size(), 2u);
    EXPECT_EQ(gHookCalls[0].men, 1u);
    EXPECT_EQ(gHookCalls[1].men, 2u);
    EXPECT_EQ(gHookCalls[1].slot, 1);

    // A squad with nobody drawn draws no body, and its attachments still give the points.
    gFxCalls.clear();
    memset(squad->mStates, 0, 4);
    squad->mStates[1] = -2;
    const u32 draws = Counters().drawCalls;
    squad->RenderSkinned(mDevice->mSquadStreamA, mDevice->mSquadStreamB);
    EXPECT_EQ(Counters().drawCalls, draws);
    ASSERT_EQ(gFxCalls.size(), 1u);
    EXPECT_EQ(gFxCalls[0].man, 1u);
}

TEST_F(SquadAttachmentsTest, BlendsMoveTheAttachmentTowardsTheSecondAnimation)
{
    LoadEffect();
    TAddonMesh* sword = Addon(AddonModel({}));
    CVSquad* squad = Armed(3, sword);
    // Man 0 at frame 0 of Raise; man 1 the same blended fully into frame 30 of Raise (slot 0);
    // man 2 with a blend word of weight 0.
    squad->mBlends[1] = (255u << 24) | (0u << 16) | 30u;
    squad->mBlends[2] = (0u << 24) | (1u << 16) | 30u;
    squad->RenderAttachmentsShader();
    const float raised = squad->mAttachmentFrames[0][0][30].m[3][1];
    EXPECT_NEAR(raised, test::UNIT_HAND_Y + test::UNIT_RAISE * 0.5f, 1e-3f);
    EXPECT_NEAR(gSkinMatrices[0]._42, test::UNIT_HAND_Y, 1e-4f);
    EXPECT_NEAR(gSkinMatrices[1]._42, raised, 1e-4f);
    EXPECT_NEAR(gSkinMatrices[2]._42, test::UNIT_HAND_Y, 1e-4f);
    // Half weight is half way; the second frame wraps round its slot's frame count.
    squad->mBlends[1] = (51u << 24) | (0u << 16) | (59u + 30u);
    squad->RenderAttachmentsShader();
    const float w = 51.0f / 255.0f;
    EXPECT_NEAR(gSkinMatrices[1]._42, (1.0f - w) * test::UNIT_HAND_Y + w * raised, 1e-3f);
}

TEST_F(SquadAttachmentsTest, TheFixedRendererPlacesEachCopyOnTheProcessor)
{
    TAddonMesh* sword = Addon(AddonModel({}));
    CVSquad* squad = Armed(2, sword);
    squad->mPositions[3] = 50.0f;
    squad->mPositions[4] = 3.0f;
    squad->mFacings[1] = 90.0f;
    squad->mFrames[1] = 30;
    gSquadShadowHook = RecordHook;
    const u32 draws = Counters().drawCalls;
    squad->RenderAttachmentsFixed(mDevice->mSquadStreamA, mDevice->mSquadStreamB, 1.0f);
    EXPECT_EQ(Counters().drawCalls, draws + 2) << "the batch and its shadow";
    ASSERT_EQ(gHookCalls.size(), 1u);
    EXPECT_EQ(gHookCalls[0].streamB, mDevice->mSquadStreamB);
    EXPECT_EQ(gHookCalls[0].men, 2u);
    EXPECT_EQ(mDevice->mSquadStreamCursor, 2 * BOX_VERTICES);
    const std::vector<float> a = ReadStream(mDevice->mSquadStreamA);
    const std::vector<float> b = ReadStream(mDevice->mSquadStreamB);
    // Man 1: the blade's vertex v lifted by the hand at frame 30 of Raise, then turned a
    // quarter (x to -z, z to x) and moved to (50, 3, 0).
    const float lift = test::UNIT_HAND_Y + test::UNIT_RAISE * 0.5f;
    for (u32 v : {0u, 7u, 23u})
    {
        const float* in = &sword->mVertices[v * 8];
        const float* out = &a[(BOX_VERTICES + v) * 8];
        EXPECT_NEAR(out[0], in[2] + 50.0f, 1e-3f) << v;
        EXPECT_NEAR(out[1], in[1] + lift + 3.0f, 1e-3f) << v;
        EXPECT_NEAR(out[2], -(in[0] + test::UNIT_HAND_X), 1e-3f) << v;
        EXPECT_NEAR(out[3], in[5], 1e-4f) << v;
        EXPECT_NEAR(out[5], -in[3], 1e-4f) << v;
        EXPECT_FLOAT_EQ(out[6], in[6]);
        EXPECT_FLOAT_EQ(out[7], in[7]);
        // The shadow copy drops the man's height.
        EXPECT_NEAR(b[(BOX_VERTICES + v) * 3 + 1], in[1] + lift, 1e-3f) << v;
    }
    D3DMATRIX world = {};
    mDevice->mD3DDevice->GetTransform(D3DTS_WORLD, &world);
    EXPECT_EQ(world._11, 1.0f);
}

TEST_F(SquadAttachmentsTest, ANormalMappedAttachmentOnTheProcessorWritesWhatItsPlainTwinWrites)
{
    // The plain layout is written four floats at a time, the others one at a time: the same
    // blade with and without tangents, carried by men turned, moved, at other frames and
    // blending, gives the same vertices and shadow copies bit for bit.
    constexpr u32 MEN = 5;
    std::vector<float> written[2];
    std::vector<float> shadows[2];
    for (const bool tangents : {false, true})
    {
        TAddonMesh* sword = Addon(AddonModel({}, "BLADE.tga", tangents));
        ASSERT_EQ(sword->mMesh->mNormalMapped, tangents);
        CVSquad* squad = Armed(MEN, sword);
        squad->mSeed = 0x2468ACE;
        for (u32 i = 0; i < MEN; ++i)
        {
            squad->mPositions[i * 3 + 1] = 0.5f * static_cast<float>(i);
            squad->mFacings[i] = 71.0f * static_cast<float>(i) - 33.0f;
            squad->mFrames[i] = 7 * i;
        }
        squad->mBlends[3] = (100u << 24) | (1u << 16) | 4u;
        gSquadShadowHook = RecordHook;
        squad->RenderAttachmentsFixed(mDevice->mSquadStreamA, mDevice->mSquadStreamB, 1.0f);
        written[tangents] = ReadStream(mDevice->mSquadStreamA);
        shadows[tangents] = ReadStream(mDevice->mSquadStreamB);
    }
    const size_t floats = MEN * BOX_VERTICES * SQUAD_PLAIN_FLOATS;
    const size_t shadowFloats = MEN * BOX_VERTICES * SQUAD_SHADOW_FLOATS;
    EXPECT_EQ(memcmp(written[0].data(), written[1].data(), floats * sizeof(float)), 0);
    EXPECT_EQ(memcmp(shadows[0].data(), shadows[1].data(), shadowFloats * sizeof(float)), 0);
}

TEST_F(SquadAttachmentsTest, BloodHalvesAndVariantsMoveEachMansTextureCoordinates)
{
    TAddonMesh* bloody = Addon(AddonModel({}), true);
    CVSquad* squad = Armed(2, bloody);
    squad->mManFlags[1] = SQUAD_MAN_BLOOD_HALF;
    squad->RenderAttachmentsFixed(mDevice->mSquadStreamA, mDevice->mSquadStreamB, 1.0f);
    std::vector<float> a = ReadStream(mDevice->mSquadStreamA);
    // u from 0 to 1 in the file: man 0 samples 0 to 0.5, man 1 0.5 to 1.
    float low[2] = {1.0f, 1.0f};
    float high[2] = {0.0f, 0.0f};
    for (u32 man = 0; man < 2; ++man)
    {
        for (u32 v = 0; v < BOX_VERTICES; ++v)
        {
            const float u = a[(man * BOX_VERTICES + v) * 8 + 6];
            low[man] = std::min(low[man], u);
            high[man] = std::max(high[man], u);
        }
    }
    EXPECT_GE(low[0], 0.0f);
    EXPECT_LE(high[0], 0.5f);
    EXPECT_GE(low[1], 0.5f);
    EXPECT_LE(high[1], 1.0f);
    // With variants, the man's quarter comes from the seed shifted by his index plus the slot:
    // man 1's weapon takes ((1 + 0) & 3) + 1 = 2 bits, so seed 0x20 gives 8 and bit 3 flips v.
    TAddonMesh* plain = Addon(AddonModel({}));
    plain->mVariants = 1;
    squad->mAttachments[SQUAD_WEAPON_SLOT] = plain;
    squad->mSeed = 0x20;
    squad->mManFlags[1] = 0;
    squad->RenderAttachmentsFixed(mDevice->mSquadStreamA, mDevice->mSquadStreamB, 1.0f);
    a = ReadStream(mDevice->mSquadStreamA);
    const float* man1 = &a[BOX_VERTICES * 8];
    EXPECT_FLOAT_EQ(man1[6], plain->mVertices[6] + 0.5f);
    EXPECT_FLOAT_EQ(man1[7], plain->mVertices[7] + 0.5f);
}

// The replicated indices hold 48 copies, so the processor's batches hold no more men than that
// although the stream has room for many more small attachments.
TEST_F(SquadAttachmentsTest, TheFixedRenderersBatchesHoldNoMoreMenThanTheCopies)
{
    TAddonMesh* sword = Addon(AddonModel({}));
    CVSquad* squad = Armed(100, sword);
    gSquadShadowHook = RecordHook;
    // With no cull mode no man's back faces are left out of his batch.
    mDevice->mD3DDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    const TD3D9Counters before = Counters();
    squad->RenderAttachmentsFixed(mDevice->mSquadStreamA, mDevice->mSquadStreamB, 1.0f);
    ASSERT_EQ(gHookCalls.size(), 3u);
    EXPECT_EQ(gHookCalls[0].men, 48u);
    EXPECT_EQ(gHookCalls[1].men, 48u);
    EXPECT_EQ(gHookCalls[2].men, 4u);
    EXPECT_EQ(Counters().drawCalls - before.drawCalls, 6u) << "three batches and their shadows";
    EXPECT_EQ(Counters().primitives - before.primitives, 2 * 100 * BOX_TRIANGLES);
    EXPECT_FALSE(mLog.Has("Failed D3D call"));
    // The third batch follows the first two in the stream.
    EXPECT_EQ(mDevice->mSquadStreamCursor, 100 * BOX_VERTICES);
}

TEST_F(SquadAttachmentsTest, TheShadowRedrawWithTheEffectUsesTheCopiesBuffer)
{
    LoadEffect();
    TAddonMesh* sword = Addon(AddonModel({}));
    CVSquad* squad = Armed(2, sword);
    squad->RenderAttachmentsShader();
    const u32 primitives = Counters().primitives;
    squad->DrawShadowBatch(SQUAD_WEAPON_SLOT, 2);
    EXPECT_EQ(Counters().primitives, primitives + 2 * BOX_TRIANGLES);
    IDirect3DVertexBuffer9* buffer = nullptr;
    UINT offset = 0;
    UINT stride = 0;
    mDevice->mD3DDevice->GetStreamSource(0, &buffer, &offset, &stride);
    EXPECT_EQ(buffer, sword->mVertexBuffer);
    EXPECT_EQ(stride, 36u);
    buffer->Release();
    IDirect3DVertexDeclaration9* declaration = nullptr;
    mDevice->mD3DDevice->GetVertexDeclaration(&declaration);
    EXPECT_EQ(declaration, mDevice->mVertexDecs->mDecs[5]);
    if (declaration != nullptr)
    {
        declaration->Release();
    }
    // A slot without an attachment draws nothing.
    squad->DrawShadowBatch(SQUAD_SHIELD_SLOT, 2);
    EXPECT_EQ(Counters().primitives, primitives + 2 * BOX_TRIANGLES);
}
} // namespace
