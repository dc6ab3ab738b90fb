// Cards in battle on the bundled ford crossing: the number of usable slots from the squads' card
// bonus, the buttons, which cards each phase lets play, the placement rules and the squad handed
// to the script, a card script's runs by its DURATION, the card-effect marker and the used slot,
// the peer's deck and card plays checked before use, every bundled card played through its own
// script, and the order tiles' bounce.
#include "battle_display_fixture.h"

#include "battle/battle_command.h"
#include "battle/battle_mp.h"
#include "kernel/script.h"
#include "kernel/script_helper.h"
#include "ui/ui_button.h"

#include <string>
#include <vector>

namespace
{
// Exercises the battle display's card handling mostly with one extra card, whose fields each test
// sets to the kind it needs. A play goes from the deck, which names cards by table index plus one,
// through CreateCardSlots, which builds the slots and marks what is playable, to PlayCard or an
// executed command, and then to RunCardScripts. The script's own variables then show what the game
// handed it. The card table, the squad templates and the command hook are globals that outlive a
// test, so changes to them have to be put back. The bundled cards are covered at the end by a
// fixture without the extra card.
constexpr const char* PROBE_CARD = "PROBE";
// The probe card's script counts its runs and keeps what it was given.
constexpr const char* PROBE_SCRIPT = "INT runs\nINT lastTick\nINT squad\nINT x\nINT side\n"
                                     "INT enemy\nruns += 1\nlastTick = gTick\nsquad = gCardSquad\n"
                                     "x = gCardX\nside = gCardSide\nenemy = gCardEnemySide\n";

class CardsTest : public test::BattleDisplayTest
{
protected:
    // The probe's script is written before the world is built on the overlay's path, so it is in
    // place for whatever is read from there. Both are made once and shared by all tests of the
    // suite.
    static void SetUpTestSuite()
    {
        sData = new test::DataOverlay(
            {"data/battle/maptextures/" + std::string(ENV_CUBE_MARK), "data/cards/PROBE.CSF"});
        sData->Write("data/cards/PROBE.CSF", PROBE_SCRIPT);
        sWorld = new test::BattleWorld(sData->Path());
    }

    void SetUp() override
    {
        test::BattleDisplayTest::SetUp();
        CCardTable* table = gSideData->mCardTable;
        mSavedCount = table->mCardCount;
        // The post-increment gives the probe the old count as its index: with 40 cards it becomes
        // card 40 and the count 41. This happens before LoadBattle, so the battle starts with the
        // probe already in the table.
        mProbe = table->mCardCount++;
        TCardDef& probe = table->mCards[mProbe];
        // TearDown lowers only the count and leaves the entry as it was, so the fields set by the
        // previous test are wiped here.
        probe = TCardDef{};
        snprintf(probe.mName, sizeof(probe.mName), "%s", PROBE_CARD);
        probe.mDuration = 10;
        probe.mIndex = s32(mProbe);
        LoadBattle();
    }
    void TearDown() override
    {
        test::BattleDisplayTest::TearDown();
        // Lowered only after the base teardown, so the probe still counts as a card while that
        // runs.
        gSideData->mCardTable->mCardCount = mSavedCount;
        gQueueBattleCommandHook = nullptr;
    }

    // The live table entry, not a copy. Playability is worked out when the slots are built, so set
    // the fields before DealProbe or call CreateCardSlots again after changing them.
    TCardDef& Probe() { return gSideData->mCardTable->mCards[mProbe]; }

    // The own deck holds the probe in slot 0 and the slots are rebuilt in the phase.
    void DealProbe(u32 phase)
    {
        mDisplay->mPhase = phase;
        // Deck entries are the card index plus one, which leaves 0 to mean an empty slot. The next
        // line makes the army own the card, as a deck naming a card it does not own is refused
        // when it comes by command.
        mDisplay->mArmies[0].mDeck[0] = mProbe + 1;
        mDisplay->mArmies[0].mCards[mProbe] = 1;
        mDisplay->CreateCardSlots(false, false);
    }

    // Reads a variable from a slot's live script, so it must be called before the card's last run
    // frees that script. A missing script or variable fails the test and yields -1, a value no
    // test here expects, instead of following a null pointer.
    s32 ScriptValue(u32 side, u32 slot, const char* name)
    {
        CScript* script = mDisplay->mCardSlots[side][slot].script;
        EXPECT_NE(script, nullptr);
        TScriptVariable* variable =
            script != nullptr ? script->mHelper->FindVariable(name, false) : nullptr;
        EXPECT_NE(variable, nullptr) << name;
        return variable != nullptr ? variable->value : -1;
    }

    // The tile of a deployed squad of the side.
    STilePoint TileOf(u32 side) { return Deployed(side)[0]->squad->GetOrderConst(0).mEndPoint; }

    u32 mSavedCount = 0;
    u32 mProbe = 0;
};

struct TBonusCase
{
    s32 spearmen;
    s32 archers;
    u32 slots;
};

TEST_F(CardsTest, UsableSlotsFollowTheSquadsCardBonus)
{
    CSquadTemplate* spearmen =
        gSideData->GetSquadTemplate(gSideData->FindSquadTemplate("ALDER_SPEARMEN"));
    CSquadTemplate* archers =
        gSideData->GetSquadTemplate(gSideData->FindSquadTemplate("ALDER_ARCHERS"));
    const s32 savedSpearmen = spearmen->mStats[eStatCardBonus];
    const s32 savedArchers = archers->mStats[eStatCardBonus];
    // Two squads of spearmen and one of archers stand in the battle.
    const TBonusCase cases[] = {{0, 0, 2}, {1, 1, 3}, {2, 1, 5}, {4, 3, 8}};
    // The expected slots are twice the spearmen's bonus plus the archers', held between 2 and 8: 0
    // gives 2, 2 * 1 + 1 gives 3, 2 * 2 + 1 gives 5, and 2 * 4 + 3 = 11 is cut to 8.
    for (const TBonusCase& c : cases)
    {
        // The bonus is written to the template, so it counts once for every squad made from it.
        spearmen->mStats[eStatCardBonus] = c.spearmen;
        archers->mStats[eStatCardBonus] = c.archers;
        mDisplay->CreateCardSlots(true, false);
        EXPECT_EQ(mDisplay->mCardCount, c.slots) << c.spearmen << " " << c.archers;
        // All eight buttons exist whatever the bonus; those past the usable count are hidden and
        // disabled, not left out.
        for (u32 i = 0; i < DISPLAY_CARD_SLOTS; ++i)
        {
            CUIButton* button = mDisplay->mCardSlots[0][i].button;
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->IsVisible(), i < c.slots) << i;
            EXPECT_EQ(button->IsEnabled(), i < c.slots) << i;
            EXPECT_EQ(button->mUserValue, i);
            // Laid out along the template, one width apart.
            EXPECT_EQ(button->mRect.left, 10 + s32(i) * 48);
        }
    }
    // The templates still carry the last case's bonuses here, so they are put back only after this
    // check.
    mDisplay->CreateCardSlots(false, true);
    EXPECT_TRUE(mDisplay->mCardSlots[0][7].button->IsVisible());
    spearmen->mStats[eStatCardBonus] = savedSpearmen;
    archers->mStats[eStatCardBonus] = savedArchers;
}

// The comparisons are strict, so rectangles that merely share an edge do not overlap: one ending
// at 58 and one starting at 58 pass.
bool Overlap(const RECT& a, const RECT& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The bundled card template lays all eight buttons out on the screen, clear of every control of
// the command panels (the eighth stood under the Battle button).
TEST_F(CardsTest, TheBundledRowOfEightStandsClearOfTheCommandPanels)
{
    TUILoadContext context{1, -1};
    ReadUIFile(&context, (std::string(UI_FOLDER) + "\\battlelayout.txt").c_str());
    CUIObject* layout = gUIManager->FindObject("BATTLECARDTEMPLATE");
    ASSERT_NE(layout, nullptr);
    // Copied out because the layout object is deleted on the next line while its rectangle is
    // needed to the end of the test.
    const RECT place = layout->mRect;
    delete layout; // the displays of later tests keep the fixture's template
    const s32 width = place.right - place.left;
    ASSERT_GT(width, 0);
    std::vector<const CUIObject*> controls;
    for (const char* panel : {"deploycontrols", "BATTLECONTROLS", "battlesquadcontrols"})
    {
        const CUIObject* root = gUIManager->FindObject(panel);
        ASSERT_NE(root, nullptr) << panel;
        // Only the direct children of a panel are collected; controls nested deeper are not
        // compared.
        for (const CUIObject* child = root->mFirstChild; child != nullptr;
             child = child->mNextSibling)
        {
            controls.push_back(child);
        }
    }
    // Without this, panels found but empty would let the overlap loop pass with nothing compared.
    ASSERT_GT(controls.size(), 4u);
    for (s32 i = 0; i < s32(DISPLAY_CARD_SLOTS); ++i)
    {
        // Button places are derived from the template alone, button i standing i widths to the
        // right, the same spacing the slot test checks on real buttons.
        const RECT button{place.left + i * width, place.top, place.left + (i + 1) * width,
                          place.bottom};
        EXPECT_GE(button.left, 0) << i;
        EXPECT_LE(button.right, 1024) << i;
        for (const CUIObject* control : controls)
        {
            EXPECT_FALSE(Overlap(button, control->mRect)) << i << " " << control->mName;
        }
    }
}

struct TPhaseCase
{
    const char* name;
    bool deployment;
    bool placed;
    // A bit mask: 1 admits own squads, 2 enemy squads, 3 both, and 0 means the card is not aimed
    // at a squad.
    u8 placement;
    u32 phase;
    bool playable;
};

TEST_F(CardsTest, EachPhaseLetsItsCardsPlay)
{
    // While deploying, a card plays if it is a deployment card or needs neither a place nor a
    // squad. In a pause the placed card becomes playable and the deployment card no longer is, and
    // in the running battle even a plain card is refused.
    const TPhaseCase cases[] = {
        {"deployment card, deploying", true, false, 0, eBattlePhaseDeploy, true},
        {"plain card, deploying", false, false, 0, eBattlePhaseDeploy, true},
        {"placed card, deploying", false, true, 3, eBattlePhaseDeploy, false},
        {"aimed card, deploying", false, false, 1, eBattlePhaseDeploy, false},
        {"placed card, paused", false, true, 3, eBattlePhasePaused, true},
        {"deployment card, paused", true, false, 0, eBattlePhasePaused, false},
        {"plain card, running", false, false, 0, eBattlePhaseRunning, false},
    };
    for (const TPhaseCase& c : cases)
    {
        Probe().mDeployment = c.deployment;
        Probe().mPlaced = c.placed;
        Probe().mUnitPlacement = c.placement;
        DealProbe(c.phase);
        const SCardSlot& slot = mDisplay->mCardSlots[0][0];
        EXPECT_EQ(bool(slot.playable), c.playable) << c.name;
        EXPECT_EQ(bool(slot.button->mGreyed), !c.playable) << c.name;
    }
}

TEST_F(CardsTest, PlacedEnemyCardRefusesOwnSquadsAndNamesTheEnemySquad)
{
    Probe().mPlaced = true;
    Probe().mUnitPlacement = 2;
    DealProbe(eBattlePhaseDeploy);
    // A tile of an own squad does not match placement 2. The refusal must not use up the slot or
    // leave a marker, since the same card is played again below.
    mDisplay->mCursorTile = TileOf(0);
    EXPECT_FALSE(mDisplay->PlayCard(0, 0, nullptr));
    EXPECT_FALSE(mDisplay->mCardSlots[0][0].played);
    EXPECT_EQ(mDisplay->mMarkerCount, 0u);

    SBattleDisplaySlot* enemy = Deployed(1)[0];
    u32 enemyIndex = 0;
    // Finds the squad's position in the combat's list for side 1. The loop has no bound and relies
    // on a deployed squad being in that list.
    while (mDisplay->mCombat->mSquad[1][enemyIndex] != enemy->squad)
    {
        ++enemyIndex;
    }
    mDisplay->mCursorTile = TileOf(1);
    EXPECT_TRUE(mDisplay->PlayCard(0, 0, nullptr));
    EXPECT_TRUE(mDisplay->mCardSlots[0][0].played);
    EXPECT_EQ(mDisplay->mArmedCard, NO_CARD);
    EXPECT_FALSE(mDisplay->mCardSlots[0][0].button->IsEnabled());
    // PlayCard only creates the script; its variables get their values when it runs.
    mDisplay->RunCardScripts();
    // Scripts see enemy squads numbered from 100, so the one at index 2 is 102. The base itself is
    // what gCardEnemySide holds for a card of side 0.
    EXPECT_EQ(ScriptValue(0, 0, "squad"), s32(100 + enemyIndex));
    EXPECT_EQ(ScriptValue(0, 0, "x"), TileOf(1).x);
    EXPECT_EQ(ScriptValue(0, 0, "side"), 0);
    EXPECT_EQ(ScriptValue(0, 0, "enemy"), 100);
    // The card-effect marker on the tile, riding the squad, with the card's side and slot.
    ASSERT_EQ(mDisplay->mMarkerCount, 1u);
    const SBattleMarker& marker = mDisplay->mMarkers[0];
    EXPECT_EQ(marker.flags, MARKER_CARD | MARKER_ALWAYS);
    EXPECT_EQ(marker.squad, enemy->squad);
    EXPECT_EQ(marker.mesh, mDisplay->mMarkerMeshes[eMarkerCardEffect]);
}

TEST_F(CardsTest, ACardWithoutPlacementHandsNoSquad)
{
    DealProbe(eBattlePhaseDeploy);
    // The cursor stands on a squad on purpose: with placement 0 the script must get 0 even though
    // a squad is there.
    mDisplay->mCursorTile = TileOf(0);
    EXPECT_TRUE(mDisplay->PlayCard(0, 0, nullptr));
    mDisplay->RunCardScripts();
    EXPECT_EQ(ScriptValue(0, 0, "squad"), 0);
}

struct TDurationCase
{
    s32 duration;
    u32 runs; // 0: it runs until the battle ends
};

TEST_F(CardsTest, ScriptsRunForTheirDuration)
{
    // Duration 0 still gives one run, 10 gives ten, and -1 never ends by itself.
    const TDurationCase cases[] = {{0, 1}, {10, 10}, {-1, 0}};
    for (const TDurationCase& c : cases)
    {
        // Called by hand so that each case starts in a new battle. The first call closes the
        // battle the framework's own SetUp opened, and the framework's TearDown closes the last
        // one.
        TearDown();
        SetUp();
        Probe().mDuration = c.duration;
        DealProbe(eBattlePhaseDeploy);
        ASSERT_TRUE(mDisplay->PlayCard(0, 0, nullptr));
        // An endless script can only be sampled, so it is followed for 50 runs.
        const u32 checked = c.runs != 0 ? c.runs : 50;
        for (u32 run = 1; run <= checked; ++run)
        {
            ASSERT_NE(mDisplay->mCardSlots[0][0].script, nullptr) << c.duration << " " << run;
            mDisplay->RunCardScripts();
            // The last run of a limited script frees it, so its variables can be read only up to
            // the run before: for duration 10 runs 1 to 9 are read, and the tenth leaves a null
            // script.
            if (run < checked || c.runs == 0)
            {
                EXPECT_EQ(ScriptValue(0, 0, "runs"), s32(run));
                // The script's tick starts at 0 and rises by one with each run, even though the
                // battle itself is not updated in this loop.
                EXPECT_EQ(ScriptValue(0, 0, "lastTick"), s32(run - 1));
            }
        }
        EXPECT_EQ(mDisplay->mCardSlots[0][0].script == nullptr, c.runs != 0) << c.duration;
    }
}

TEST_F(CardsTest, ACardWithoutAScriptStillCountsAsPlayed)
{
    // The card's name picks its script file in DATA\CARDS, so a name with no file there gives a
    // card without a script.
    snprintf(Probe().mName, sizeof(Probe().mName), "%s", "NO_SCRIPT_CARD");
    DealProbe(eBattlePhaseDeploy);
    EXPECT_TRUE(mDisplay->PlayCard(0, 0, nullptr));
    EXPECT_TRUE(mDisplay->mCardSlots[0][0].played);
    EXPECT_EQ(mDisplay->mCardSlots[0][0].script, nullptr);
}

TEST_F(CardsTest, ButtonPressesArmPlayAndDisarm)
{
    Probe().mPlaced = true;
    DealProbe(eBattlePhasePaused);
    // A placed card needs a tile, so the first press only arms it. The second press on the same
    // slot disarms it without using it up.
    mDisplay->PressCardSlot(0, 0);
    EXPECT_EQ(mDisplay->mArmedCard, 0);
    mDisplay->HighlightArmedCard();
    EXPECT_TRUE(mDisplay->mCardSlots[0][0].button->mHighlightAlways);
    mDisplay->PressCardSlot(0, 0);
    EXPECT_EQ(mDisplay->mArmedCard, NO_CARD);
    EXPECT_FALSE(mDisplay->mCardSlots[0][0].played);
    mDisplay->PressCardSlot(0, 1);
    EXPECT_EQ(mDisplay->mArmedCard, NO_CARD);

    Probe().mPlaced = false;
    // Rebuilt so the slot follows the changed field. With no place to choose, a single press now
    // plays the card at once.
    mDisplay->CreateCardSlots(false, false);
    mDisplay->PressCardSlot(0, 0);
    EXPECT_TRUE(mDisplay->mCardSlots[0][0].played);
    EXPECT_EQ(mDisplay->mSelectedSquad, NO_SELECTION);
}

TEST_F(CardsTest, TwoPlayerPlaysTravelAsCommandsAndRunOnExecution)
{
    // Static so that the lambda below can reach it without a capture, and cleared because it would
    // otherwise keep commands from an earlier run of the test.
    static std::vector<SBattleCommand> queued;
    queued.clear();
    gQueueBattleCommandHook = [](const SBattleCommand& command) { queued.push_back(command); };
    gBattleGameHooks.isTwoPlayer = [] { return true; };
    // Two-player battles are those with a lock-step layer: one with no channel, whose queue hook
    // the test holds; the display frees it with the battle.
    mDisplay->mLockStep = new CBattleMP(mDisplay, mDisplay->mCombat, nullptr, true);
    DealProbe(eBattlePhasePaused);
    mDisplay->mCursorTile = TileOf(1);
    mDisplay->PlayCard(0, 0, nullptr);
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].mSubType, u32(eCommandPlayCard));
    EXPECT_EQ(queued[0].mArgs[0], 0u);
    EXPECT_EQ(queued[0].mArgs[1], u32(TileOf(1).x));
    // In a two-player battle playing only queues a command, and the script waits for its
    // execution. The player's own marker shows at once, and executing the command must not add a
    // second one.
    EXPECT_EQ(mDisplay->mCardSlots[0][0].script, nullptr);
    EXPECT_EQ(mDisplay->mMarkerCount, 1u);
    EXPECT_TRUE(mDisplay->ExecuteCardCommand(queued[0]));
    EXPECT_NE(mDisplay->mCardSlots[0][0].script, nullptr);
    EXPECT_EQ(mDisplay->mMarkerCount, 1u);

    // The other side's play shows its marker when it executes.
    mDisplay->mArmies[1].mCards[mProbe] = 1;
    // A deck command carries its card values from the second argument on, so argument 1 fills slot
    // 0 and argument 8 fills slot 7. Side 1 has to own the probe first, or the deck would be
    // refused.
    SBattleCommand deck = {BATTLE_COMMAND_ID, 0, 0, 1, eCommandDeck, {0, mProbe + 1}};
    EXPECT_TRUE(mDisplay->ExecuteDeckCommand(deck));
    EXPECT_EQ(mDisplay->mArmies[1].mDeck[0], mProbe + 1);
    EXPECT_EQ(mDisplay->mCardSlots[1][0].card, &Probe());
    SBattleCommand play = {BATTLE_COMMAND_ID, 0, 0, 1, eCommandPlayCard, {0, 3, 3}};
    EXPECT_TRUE(mDisplay->ExecuteCardCommand(play));
    EXPECT_NE(mDisplay->mCardSlots[1][0].script, nullptr);
    EXPECT_EQ(mDisplay->mMarkerCount, 2u);
}

struct TPeerCase
{
    const char* name;
    SBattleCommand command;
};

// What the peer sends is refused, changing nothing, unless it names the side's own deck.
TEST_F(CardsTest, ThePeersBadDecksAndPlaysAreRefused)
{
    mDisplay->mArmies[1].mCards[mProbe] = 1;
    // Slot 2 is the only one given a card here, so the plays below can name slot 0 as an empty one
    // and slot 2 as a good one.
    mDisplay->mArmies[1].mDeck[2] = mProbe + 1;
    mDisplay->LoadCardTextures(1);
    // Valid deck values run from 1 to the card count, so this is the first one past the end.
    const u32 beyond = gSideData->mCardTable->mCardCount + 1;
    u32 notOwned = 0;
    // Looks for a card side 1 does not own. The search stops at the probe, which it does own, and
    // the assertion after it makes sure something was found earlier.
    while (notOwned < mProbe && mDisplay->mArmies[1].mCards[notOwned] != 0)
    {
        ++notOwned;
    }
    ASSERT_LT(notOwned, mProbe);
    const TPeerCase decks[] = {
        {"side beyond the two", {BATTLE_COMMAND_ID, 0, 0, 2, eCommandDeck, {0, 1}}},
        {"value beyond the card table", {BATTLE_COMMAND_ID, 0, 0, 1, eCommandDeck, {0, beyond}}},
        {"value of the largest word", {BATTLE_COMMAND_ID, 0, 0, 1, eCommandDeck, {0, 0xffffffffu}}},
        {"card the army does not own",
         {BATTLE_COMMAND_ID, 0, 0, 1, eCommandDeck, {0, 0, 0, 0, 0, 0, 0, 0, notOwned + 1}}},
    };
    for (const TPeerCase& c : decks)
    {
        EXPECT_FALSE(mDisplay->ExecuteDeckCommand(c.command)) << c.name;
        EXPECT_EQ(mDisplay->mArmies[1].mDeck[0], 0u) << c.name;
        // Slot 2 shows that a refused deck is not partly applied: in the last case seven zeros
        // come before the bad value and would empty the slot if values were stored as they were
        // checked.
        EXPECT_EQ(mDisplay->mArmies[1].mDeck[2], mProbe + 1) << c.name;
    }
    const TPeerCase plays[] = {
        {"side beyond the two", {BATTLE_COMMAND_ID, 0, 0, 7, eCommandPlayCard, {2, 3, 3}}},
        {"slot beyond the eight", {BATTLE_COMMAND_ID, 0, 0, 1, eCommandPlayCard, {8, 3, 3}}},
        {"slot of the largest word",
         {BATTLE_COMMAND_ID, 0, 0, 1, eCommandPlayCard, {0xffffffffu, 3, 3}}},
        {"empty deck slot", {BATTLE_COMMAND_ID, 0, 0, 1, eCommandPlayCard, {0, 3, 3}}},
    };
    for (const TPeerCase& c : plays)
    {
        EXPECT_FALSE(mDisplay->ExecuteCardCommand(c.command)) << c.name;
    }
    EXPECT_EQ(mDisplay->mMarkerCount, 0u);
    // A tile off the map plays the card without a target.
    SBattleCommand offMap = {BATTLE_COMMAND_ID, 0, 0, 1, eCommandPlayCard, {2, 0xfffffff0u, 9999}};
    EXPECT_TRUE(mDisplay->ExecuteCardCommand(offMap));
    EXPECT_TRUE(mDisplay->mCardSlots[1][2].played);
    SBattleCommand again = offMap;
    // The same command was good a moment ago, so only the slot's played flag can turn it down.
    EXPECT_FALSE(mDisplay->ExecuteCardCommand(again)) << "a slot played already";
}

TEST_F(CardsTest, DroppedTileBouncesLowerEachTimeThenRests)
{
    float height = 60.0f;
    float speed = 0.0f;
    std::vector<float> peaks;
    float previous = height;
    bool rising = false;
    u32 ticks = 0;
    // Height 0 alone is not rest, as the tile may be about to rebound, so the speed must be 0 too.
    // The tick limit keeps a bounce that never settles from hanging the test.
    while ((height != 0.0f || speed != 0.0f) && ticks < 1000)
    {
        BounceStep(&height, &speed);
        ++ticks;
        // The first drop after a rise means the previous height was a peak. The starting height of
        // 60 is not recorded, because rising begins as false.
        if (rising && height < previous)
        {
            peaks.push_back(previous);
        }
        rising = height > previous;
        previous = height;
        EXPECT_GE(height, 0.0f);
    }
    EXPECT_LT(ticks, 1000u) << "the tile comes to rest";
    ASSERT_GE(peaks.size(), 2u);
    for (size_t i = 1; i < peaks.size(); ++i)
    {
        EXPECT_LT(peaks[i], peaks[i - 1]);
    }
    EXPECT_LT(peaks[0], 60.0f);

    SOrderTile& tile = mDisplay->mBattleMap->GetOrderTile(3, 4);
    tile.mMarkerBounce[0] = 60.0f;
    // The height moves by the old speed before the speed changes: the first step leaves 60 and
    // sets -2.2, and the second gives 60 - 2.2 = 57.8.
    mDisplay->UpdateTileBounce();
    EXPECT_FLOAT_EQ(tile.mMarkerBounce[0], 60.0f);
    EXPECT_FLOAT_EQ(tile.mMarkerSpeed[0], -2.2f);
    mDisplay->UpdateTileBounce();
    EXPECT_FLOAT_EQ(tile.mMarkerBounce[0], 57.8f);
}

// Each card of the bundled table, dealt into the first slot, played in the phase that allows it
// on a squad it may be aimed at, runs its own script and is used up.
class BundledCardsTest : public test::BattleDisplayTest
{
};

TEST_F(BundledCardsTest, EveryBundledCardPlaysThroughItsScript)
{
    LoadBattle();
    // Takes the battle out of deployment once, so squads stand on the map; the phase is then set
    // by hand for each card.
    mDisplay->ResumeBattle(false);
    const CCardTable* table = gSideData->mCardTable;
    ASSERT_GT(table->mCardCount, 0u);
    for (u32 c = 0; c < table->mCardCount; ++c)
    {
        const TCardDef& card = table->mCards[c];
        SCOPED_TRACE(card.mName);
        // Slots and markers of the previous card go first, or its used slot and its marker would
        // spoil the checks for this one, which expect exactly one marker.
        mDisplay->FreeCardSlots();
        mDisplay->FreeScriptMarkers();
        mDisplay->mPhase = card.mDeployment ? eBattlePhaseDeploy : eBattlePhasePaused;
        mDisplay->mArmies[0].mDeck[0] = c + 1;
        mDisplay->CreateCardSlots(true, false);
        ASSERT_TRUE(mDisplay->mCardSlots[0][0].playable);
        // A squad of a type the card takes, of the side it is aimed at.
        const u32 side = (card.mUnitPlacement & 1) != 0 || card.mUnitPlacement == 0 ? 0 : 1;
        SBattleDisplaySlot* target = nullptr;
        for (SBattleDisplaySlot* slot : Deployed(side))
        {
            const s32 type = slot->squad->GetTemplate()->mSquadType;
            // The card's types are a bit mask in which 0 takes any squad; type 2, for example,
            // needs bit value 4. A negative type is ruled out before the shift, which would be
            // undefined for it.
            if (card.mSquadTypes == 0 || (type >= 0 && (card.mSquadTypes & (1u << type)) != 0))
            {
                target = slot;
            }
        }
        if (target == nullptr)
        {
            continue; // no squad of its types stands in this battle
        }
        // While deploying, a squad is found where its first order ends; afterwards it is found on
        // the tile it stands on now.
        mDisplay->mCursorTile = mDisplay->mPhase == eBattlePhaseDeploy
                                    ? target->squad->GetOrderConst(0).mEndPoint
                                    : target->squad->mCurrentTile;
        EXPECT_TRUE(mDisplay->PlayCard(0, 0, nullptr));
        const SCardSlot& slot = mDisplay->mCardSlots[0][0];
        EXPECT_TRUE(slot.played);
        EXPECT_FALSE(slot.button->IsEnabled());
        EXPECT_NE(slot.script, nullptr) << "DATA\\CARDS\\" << card.mName << ".CSF";
        EXPECT_EQ(mDisplay->mMarkerCount, 1u);
        // The slot is held by reference, so the loop sees the script become null when a short card
        // finishes, and stops there. Longer cards get five runs.
        for (s32 tick = 0; tick < 5 && slot.script != nullptr; ++tick)
        {
            mDisplay->RunCardScripts();
        }
    }
}
} // namespace
