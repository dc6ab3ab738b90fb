// The battle's ground effects in frames of a bundled battle on the GL adapter, close over the
// player's first squad: without projected shadows the grass tufts keep the colour of their
// pictures and of the ground under them. The frame is saved beside the test program
// ("battle_grass_shadows_off.png") to be looked at.
#include "battle_gl_fixture.h"

#include "battleview/squad_manager.h"
#include "scenery/grass_fx.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// A pixel the grass changed differs from the bare ground by more than this, summed over the
// channels.
constexpr int CHANGED = 40;

struct TChannels
{
    double red = 0;
    double green = 0;
    double blue = 0;
    u32 count = 0;
};

int Difference(u32 a, u32 b)
{
    int sum = 0;
    for (int shift = 0; shift < 24; shift += 8)
    {
        sum += std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF));
    }
    return sum;
}

class EffectsGLTest : public test::BattleGLTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sWorld->Opened());
        test::BattleDisplayTest::SetUp();
        LoadBattle();
        gSquadManager = new CSquadManager();
        gDrawTrees = 0; // the forest takes minutes on the software rasteriser
        UseMapFog();
        // The nearest zoom over the first squad's tile.
        GetTileCentreWorld(Deployed(0).front()->squad->mCurrentTile, &mDisplay->mLookAt[0],
                           &mDisplay->mLookAt[2]);
        mDisplay->mZoom = 0.0f;
        mDisplay->mOpeningZoom = 0;
    }
    void TearDown() override
    {
        gDrawShadows = 1;
        gDrawGrass = 1;
        gDrawTrees = 1;
        RestoreFog();
        test::BattleDisplayTest::TearDown();
        delete gSquadManager;
        gSquadManager = nullptr;
    }

    // The mean colour of the pixels where two frames differ, taken from the second.
    static TChannels ChangedColour(const std::vector<u32>& bare, const std::vector<u32>& drawn)
    {
        TChannels mean;
        for (size_t i = 0; i < bare.size(); ++i)
        {
            if (Difference(bare[i], drawn[i]) > CHANGED)
            {
                mean.red += double((drawn[i] >> 16) & 0xFF);
                mean.green += double((drawn[i] >> 8) & 0xFF);
                mean.blue += double(drawn[i] & 0xFF);
                ++mean.count;
            }
        }
        if (mean.count > 0)
        {
            mean.red /= mean.count;
            mean.green /= mean.count;
            mean.blue /= mean.count;
        }
        return mean;
    }
};

// The grass multiplied its pictures by the shadow texture even in frames that left it undrawn
// (shadows off), and then stood black on the field.
TEST_F(EffectsGLTest, WithoutShadowsTheGrassKeepsItsColour)
{
    ASSERT_NE(mDisplay->mGrass, nullptr);
    ASSERT_GT(mDisplay->mGrass->mTuftCount, 0);
    gDrawShadows = 0;
    gDrawGrass = 0;
    const std::vector<u32> bare = Frame();
    gDrawGrass = 1;
    const std::vector<u32> grassy = Frame("battle_grass_shadows_off.png");
    const TChannels grass = ChangedColour(bare, grassy);
    const TChannels ground = ChangedColour(grassy, bare);
    ASSERT_GT(grass.count, bare.size() / 20) << "tufts over the near ground";
    // The pictures' green, tinted by the ground's colour under them (with shadows on about 0.7
    // of the ground's green; black tufts had a fifth).
    EXPECT_GT(grass.green, ground.green * 0.4)
        << grass.red << " " << grass.green << " " << grass.blue;
    EXPECT_GT(grass.green, grass.blue);
}
} // namespace
