// An effect started on a model's FX points: the model's "!0_" and "!1_" meshes give the points
// of an effect-point visitor, the effect's emitter is born along the segment between them,
// follows them when the model is drawn elsewhere, emits only within its time window and ends
// after its length, leaving its particles to live on.
#include "engine/node_visitor.h"
#include "engine/particle_buffer.h"
#include "engine/particle_manager.h"
#include "granny_fixtures.h"

#include <string>

namespace
{
const char* const TRAIL_EFFECT = R"([STILL]
VelBase 0 0 0
Emission 2
LifeBase 200
[$TRAIL]
PARTICLE STILL
START 0
END 1
[%TRAIL]
EMITTER TRAIL
TRAIL0> 0.0
TRAIL0< 0.5
MAXTIME 1.0
LOOPS 0
)";

using ParticleFxPointsTest = test::GrannyTest;

// Every particle of the pool from the first one on lies on the segment x = dx, z = 0, y 0 to 10.
void ExpectOnTheSegment(const CParticleBuffer* pool, u32 first, float dx)
{
    for (u32 i = first; i < pool->mCount; ++i)
    {
        const TParticle& p = pool->mParticles[i];
        EXPECT_EQ(p.x, dx) << "particle " << i;
        EXPECT_EQ(p.z, 0.0f) << "particle " << i;
        EXPECT_GE(p.y, 0.0f) << "particle " << i;
        EXPECT_LE(p.y, 10.0f) << "particle " << i;
    }
}

TEST_F(ParticleFxPointsTest, AnEffectOnAModelsFxPointsEmitsAlongTheSegmentInItsWindow)
{
    CGltfWriter writer;
    const float tipAt[3] = {0.0f, 10.0f, 0.0f};
    writer.AddMesh(writer.AddNode("!0_grip", -1), "!0_grip", {test::Quad()});
    writer.AddMesh(writer.AddNode("!1_tip", -1, tipAt), "!1_tip", {test::Quad()});
    writer.AddMesh(writer.AddNode("blade", -1), "blade", {test::Quad()});
    GrannyMesh* sword = LoadBytes(writer.Encode());
    Write("trail.fxf", TRAIL_EFFECT);
    CParticleManager manager(4, "trail.fxf", nullptr, 1024);
    manager.mSeed = 99;

    CVFxPointVisitor* points = new CVFxPointVisitor;
    sword->mNodeVisitor = points;
    sword->VisitMeshes(points, nullptr, false);
    const s32 handle = manager.StartEffect(0, 5);
    ASSERT_GE(handle, 0);
    manager.GetEmitter(handle)->fxPoints = points;

    for (int update = 0; update < 3; ++update)
    {
        manager.Update(PARTICLE_UPDATE_SECONDS);
    }
    const CParticleBuffer* pool = manager.mAdditive;
    ASSERT_EQ(pool->mCount, 6u);
    ExpectOnTheSegment(pool, 0, 0.0f);
    float lowest = 10.0f;
    float highest = 0.0f;
    for (u32 i = 0; i < pool->mCount; ++i)
    {
        lowest = std::min(lowest, pool->mParticles[i].y);
        highest = std::max(highest, pool->mParticles[i].y);
    }
    EXPECT_LT(lowest, highest) << "spread along the segment";

    // The model drawn 100 to the right: its points, and the particles born from now on, follow.
    const float moved[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 100, 0, 0, 1};
    sword->VisitMeshes(points, moved, false);
    manager.Update(PARTICLE_UPDATE_SECONDS);
    ASSERT_EQ(pool->mCount, 8u);
    ExpectOnTheSegment(pool, 6, 100.0f);

    // The window closes at 0.5 s: 16 updates (times 0 to 15/30) emit in all.
    for (int update = 4; update < 20; ++update)
    {
        manager.Update(PARTICLE_UPDATE_SECONDS);
    }
    EXPECT_EQ(pool->mCount, 32u);
    // Past its length of 1 s the effect ends; its particles stay.
    for (int update = 20; update < 32 && manager.GetEmitter(handle) != nullptr; ++update)
    {
        manager.Update(PARTICLE_UPDATE_SECONDS);
    }
    EXPECT_EQ(manager.GetEmitter(handle), nullptr);
    EXPECT_EQ(pool->mCount, 32u);
    delete points;
}
} // namespace
