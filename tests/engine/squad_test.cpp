// The squad render object: a prototype's shared parts (texture coordinates, index copy, the
// replicated index range, the texture names), clones that share them and own only their men,
// release in either order, the squad's own streams, and the unit meshes refused at load.
#include "squad_fixtures.h"

#include "engine/index_buffer_store.h"
#include "engine/texture.h"

#include <gtest/gtest.h>

namespace
{
using test::SquadTest;
using test::TUnitOptions;
using test::UnitModel;

// Reads back what the index buffer really holds, so a test can compare it with the indices the
// mesh started from. The range may begin anywhere in its store's buffer, so the whole buffer is
// locked and mStart is added to each read. It counts 16-bit indices, not bytes. The values are
// widened to u32 but otherwise returned as stored, with each copy's vertex offset already in them.
std::vector<u32> ReadRange(const TIndexRange* range)
{
    IDirect3DIndexBuffer9* buffer = range->mStore->mIndexBuffer;
    void* data = nullptr;
    buffer->Lock(0, 0, &data, D3DLOCK_READONLY);
    std::vector<u32> indices;
    for (u32 i = 0; i < range->mCount; ++i)
    {
        indices.push_back(static_cast<const u16*>(data)[range->mStart + i]);
    }
    buffer->Unlock();
    return indices;
}

// The range must hold the mesh's index list once for each man that fits a batch, each copy shifted
// by one man's vertex count. One draw call can then cover many men whose vertices lie one after
// another in the stream.
TEST_F(SquadTest, PrototypeReplicatesTheIndicesForWholeMenOfABatch)
{
    TUnitOptions options;
    options.vertices = 300;
    CVSquad* squad = Prototype(UnitModel(options));
    ASSERT_EQ(squad->mNumVertices, 300u);
    ASSERT_EQ(squad->mNumTriangles, 298u);
    EXPECT_EQ(squad->mOwner, 1);
    EXPECT_EQ(squad->mSkinned, 1);
    EXPECT_EQ(squad->mGrannyData->mMesh->mFlags, GRANNY_FLAG_NOFOG);
    // 16384 / 300 = 54 copies.
    ASSERT_NE(squad->mIndexRange, nullptr);
    // One copy is 298 * 3 = 894 indices, so 54 copies make 48,276.
    ASSERT_EQ(squad->mIndexRange->mCount, 54u * 298u * 3u);
    const std::vector<u32> indices = ReadRange(squad->mIndexRange);
    const u16* mesh = squad->mGrannyData->mMesh->GetIndices16();
    for (u32 j = 0; j < 298u * 3u; ++j)
    {
        ASSERT_EQ(squad->mIndices[j], mesh[j]);
        ASSERT_EQ(indices[j], mesh[j]);
        // The last copy, number 53, starts at index 53 * 894 = 47,382 and its vertices at 53 * 300
        // = 15,900. Its highest possible index is 15,900 + 299 = 16,199, still inside the
        // 16,384-vertex batch.
        ASSERT_EQ(indices[53u * 298u * 3u + j], mesh[j] + 15900u) << j;
    }
    // The texture coordinates are the bind pose's, vertex by vertex.
    EXPECT_FLOAT_EQ(squad->mUVs[2 * 13], 0.3f);
    EXPECT_FLOAT_EQ(squad->mUVs[2 * 13 + 1], 0.1f);
}

TEST_F(SquadTest, PrototypeNamesItsTextureAndTakesTheFxTextureBesideIt)
{
    CVSquad* squad = Prototype(UnitModel());
    EXPECT_STREQ(squad->mTextureName, "UNIT.tga");
    ASSERT_NE(squad->mTexture, nullptr);
    ASSERT_NE(squad->mFxTexture, nullptr);
    // The squad holds the very texture the mesh loaded, not a second one.
    EXPECT_EQ(squad->mTexture, squad->mGrannyData->mMesh->GetFirstTexture());
    // The squad keeps no name for the fx texture, so the name is found through the texture cache.
    // The "-fx" goes before the extension: UNIT.tga gives UNIT-fx.tga.
    const TTexCacheEntry* fx = FindTextureCacheEntry(squad->mFxTexture);
    ASSERT_NE(fx, nullptr);
    EXPECT_STREQ(fx->name, "UNIT-fx.tga");
}

TEST_F(SquadTest, CloneOfEightyMenSharesThePrototypesPartsAndDrawsNobodyYet)
{
    CVSquad* prototype = Prototype(UnitModel());
    // These values are set before cloning so that the checks below can tell a copied value from
    // one that Init left behind.
    prototype->mVariantFlags = 1;
    prototype->mShaderLevel = SQUAD_SHADER_LOW;
    prototype->mAnimFrames[3] = 7;
    prototype->mAnimIndex[3] = 2;
    CVSquad* clone = test::SquadTest::Clone(prototype, 80);
    EXPECT_EQ(clone->mNumMen, 80u);
    EXPECT_EQ(clone->mOwner, 0);
    EXPECT_EQ(clone->mGrannyData, prototype->mGrannyData);
    EXPECT_EQ(clone->mIndexRange, prototype->mIndexRange);
    EXPECT_EQ(clone->mIndices, prototype->mIndices);
    EXPECT_EQ(clone->mUVs, prototype->mUVs);
    EXPECT_EQ(clone->mTexture, prototype->mTexture);
    EXPECT_EQ(clone->mFxTexture, prototype->mFxTexture);
    EXPECT_EQ(clone->mAttachmentTables[0], prototype->mAttachmentTables[0]);
    EXPECT_EQ(clone->mVariantFlags, 1);
    EXPECT_EQ(clone->mShaderLevel, SQUAD_SHADER_LOW);
    EXPECT_EQ(clone->mAnimFrames[3], 7u);
    EXPECT_EQ(clone->mAnimIndex[3], 2u);
    // Bound per squad: not copied.
    EXPECT_EQ(clone->mAttachmentFrames[3][0], nullptr);
    // Per-man arrays start at zero, and a state of 0 means the man is not drawn. A clone therefore
    // stays invisible until its men are given states.
    for (u32 i = 0; i < 80; ++i)
    {
        ASSERT_EQ(clone->mStates[i], 0);
        ASSERT_EQ(clone->mFrames[i], 0u);
        ASSERT_EQ(clone->mBlends[i], 0u);
        ASSERT_EQ(clone->mManFlags[i], 0u);
        ASSERT_EQ(clone->mFxRequests[0][i], 0u);
        ASSERT_EQ(clone->mFxRequests[1][i], 0u);
    }
    // Nobody is drawn.
    clone->RenderSkinned(mDevice->mSquadStreamA, mDevice->mSquadStreamB);
    EXPECT_EQ(D3D9GetCounters(mDevice->mD3DDevice).drawCalls, 0u);
}

TEST_F(SquadTest, CloneFreedFirstLeavesThePrototypeWhole)
{
    const u32 stores = mDevice->mIndexBufferStores.NumElements();
    CVSquad* prototype = Prototype(UnitModel());
    // This clone is a local object made by hand, with Init before Clone so that its arrays for ten
    // men exist first, and the test chooses when it is freed.
    CVSquad clone;
    clone.Init(10);
    prototype->Clone(&clone);
    clone.Free();
    EXPECT_EQ(clone.mPositions, nullptr);
    EXPECT_EQ(clone.mStates, nullptr);
    // The prototype's parts are still in use.
    ASSERT_NE(prototype->mIndexRange, nullptr);
    EXPECT_NE(prototype->mIndexRange->mStore->mIndexBuffer, nullptr);
    EXPECT_NE(prototype->mGrannyData->mMesh->GetFirstTexture(), nullptr);
    // The prototype's range added one store, and neither cloning nor freeing the clone changed
    // that.
    EXPECT_EQ(mDevice->mIndexBufferStores.NumElements(), stores + 1);
    // Its own Free releases them once: the store goes with the range.
    prototype->Free();
    EXPECT_EQ(prototype->mGrannyData, nullptr);
    EXPECT_EQ(prototype->mIndexRange, nullptr);
    EXPECT_EQ(mDevice->mIndexBufferStores.NumElements(), stores);
    mSquads.clear();
}

TEST_F(SquadTest, LowerLevelPrototypeFreesItsMeshButNotLevelZerosTables)
{
    CVSquad* level0 = Prototype(UnitModel());
    CVSquad* level1 = Prototype(UnitModel(), false);
    // Only the table pointers are copied below, so both levels point at the same memory. With the
    // flag cleared, level 1's Free has to leave that memory to level 0.
    level1->mGrannyData->mOwnsTables = 0;
    memcpy(level1->mAttachmentTables, level0->mAttachmentTables, sizeof(level0->mAttachmentTables));
    level1->Free();
    // Level 0's tables are intact and still read (ASan would catch a use after free).
    const CVMatrix43* raise = level0->mAttachmentTables[0][0];
    EXPECT_FLOAT_EQ(raise[0].m[3][0], test::UNIT_HAND_X);
    level0->Free();
    mSquads.clear();
}

TEST_F(SquadTest, OwnStreamsAreRegisteredForResetsAndGoneAfterFree)
{
    CVSquad* prototype = Prototype(UnitModel());
    const u32 before = mDevice->mResetRegistry.mVertexBuffers.NumElements();
    const u32 held = D3D9HeldDefaultPoolResources(mDevice->mD3DDevice);
    prototype->CreateVertexBuffers();
    ASSERT_NE(prototype->mVertexBuffer, nullptr);
    ASSERT_NE(prototype->mShadowVertexBuffer, nullptr);
    // Two streams are registered, one for bodies and one for shadows. Direct3D 9 refuses to reset
    // a device while default-pool buffers are still held, so each must be known to the registry.
    EXPECT_EQ(mDevice->mResetRegistry.mVertexBuffers.NumElements(), before + 2);
    D3DVERTEXBUFFER_DESC desc = {};
    prototype->mVertexBuffer->GetDesc(&desc);
    // Men * vertices * bytes a vertex: 1 * 24 * 56 = 1,344. The 56 bytes are the 14 floats of the
    // normal-mapped layout, so the plain one of 32 bytes fits as well.
    EXPECT_EQ(desc.Size, 1u * 24u * 56u);
    EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
    EXPECT_EQ(desc.Usage, static_cast<DWORD>(D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY));
    prototype->mShadowVertexBuffer->GetDesc(&desc);
    // The shadow copy holds only a position, three floats or 12 bytes a vertex.
    EXPECT_EQ(desc.Size, 1u * 24u * 12u);
    // A clone of a squad with streams gets its own, sized for its men.
    CVSquad* clone = test::SquadTest::Clone(prototype, 30);
    ASSERT_NE(clone->mVertexBuffer, nullptr);
    EXPECT_NE(clone->mVertexBuffer, prototype->mVertexBuffer);
    clone->mVertexBuffer->GetDesc(&desc);
    EXPECT_EQ(desc.Size, 30u * 24u * 56u);
    // Two streams for the prototype and two for the clone.
    EXPECT_EQ(mDevice->mResetRegistry.mVertexBuffers.NumElements(), before + 4);
    clone->Free();
    prototype->Free();
    mSquads.clear();
    // Both counts return to where they began: nothing stays registered after its buffer is gone,
    // and no default-pool resource is left behind.
    EXPECT_EQ(mDevice->mResetRegistry.mVertexBuffers.NumElements(), before);
    EXPECT_EQ(D3D9HeldDefaultPoolResources(mDevice->mD3DDevice), held);
}

TEST_F(SquadTest, FailedStreamCreationLeavesTheMembersNull)
{
    CVSquad* prototype = Prototype(UnitModel());
    // Two failures, so that the body stream and the shadow stream are both refused.
    D3D9FailCreations(mDevice->mD3DDevice, 2, D3DERR_OUTOFVIDEOMEMORY);
    prototype->CreateVertexBuffers();
    EXPECT_EQ(prototype->mVertexBuffer, nullptr);
    EXPECT_EQ(prototype->mShadowVertexBuffer, nullptr);
}

using SquadDeathTest = SquadTest;

TEST_F(SquadDeathTest, TextureNamesOfThirtyOneCharactersFitAndLongerOnesStop)
{
    TUnitOptions fits;
    // 27 + 4 = 31 characters, which with the terminating zero fill 32. One more letter leaves no
    // room for the zero.
    fits.texture = std::string(27, 'T') + ".tga";
    EXPECT_STREQ(Prototype(UnitModel(fits))->mTextureName, fits.texture.c_str());
    TUnitOptions tooLong;
    tooLong.texture = std::string(28, 'L') + ".tga";
    EXPECT_DEATH(Prototype(UnitModel(tooLong)),
                 test::LiteralRegex("Squad Texture name " + tooLong.texture +
                                    " is too long, must be less than 32 characters"));
}

TEST_F(SquadDeathTest, UnitMeshesThatGiveNoBatchAreRefusedAtLoad)
{
    TUnitOptions large;
    large.vertices = 16385;
    // 16,384 / 16,385 is 0 in whole numbers: not one man would fit a batch, and the index range
    // would be empty.
    EXPECT_DEATH(Prototype(UnitModel(large)),
                 test::LiteralRegex("Unit mesh unit0.gr2 has 16385 drawable vertices; a unit "
                                    "mesh must have from 1 to 16384"));
    // A unit whose only meshes are hidden has nothing to draw.
    CGltfWriter writer;
    TGltfPrimitive point;
    AddBox(&point, TBox{}, false);
    writer.AddMesh(writer.AddNode("#W", -1), "#W", {point});
    EXPECT_DEATH(Prototype(writer.Encode()),
                 test::LiteralRegex("has 0 drawable vertices; a unit mesh must have from 1 to "
                                    "16384"));
    // The largest that fits is one man a batch.
    large.vertices = 16384;
    // 16,384 / 16,384 = 1, so the range holds the mesh's indices exactly once.
    CVSquad* squad = Prototype(UnitModel(large), false);
    EXPECT_EQ(squad->mIndexRange->mCount, squad->mNumTriangles * 3);
}

TEST_F(SquadDeathTest, MoreThanTwoHundredFiftySixMenIsAnAssertion)
{
    CVSquad squad;
    // The death check runs its statement in a child process, so this squad is still untouched here
    // and can be given the largest allowed count next.
    EXPECT_DEATH(squad.Init(257), "men <= SQUAD_MAX_MEN");
    squad.Init(256);
    EXPECT_EQ(squad.mNumMen, 256u);
    squad.Free();
}
} // namespace
