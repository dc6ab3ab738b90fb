// The battle HUD on the bundled ford crossing: the squad summary and tooltip of a known squad,
// the hover under the mouse with the info text, the tile edge nearest the cursor, the squad panel
// with its addon icons, the bars' fills and colours, the selection, the stance and pace toggles,
// the flank counter and the swap of two squads while deploying.
#include "battle_display_fixture.h"

#include "engine/camera.h"
#include "gamedata/addon_def.h"
#include "kernel/script.h"
#include "kernel/script_helper.h"
#include "ui/ui_button.h"
#include "ui/ui_text.h"

#include <string>

namespace
{
// Drives a loaded battle display directly: each test writes squad, slot or display fields, calls
// one HUD method and reads back text, rectangles, colours or counters. HudTest loads the battle
// before each test and keeps the player's deployed slots for it. The cursor helpers depend on
// order, since PointAt projects with the matrices that PlaceCamera builds and UpdateHoverInfo then
// picks from the cursor PointAt stored; HoverOver runs the three in that sequence. Wide and Tag
// turn engine strings and string table entries into std::u16string, so expected texts can be
// joined and compared.
std::u16string Wide(const CWideString& text)
{
    return std::u16string(text.GetText());
}

// Widens through CWideString and the overload above, so numbers and file names built as narrow
// strings can be joined to the display's text.
std::u16string Wide(const char* narrow)
{
    CWideString text(narrow);
    return Wide(text);
}

// The wording is looked up at run time, so the expected texts hold for whatever strings the store
// has loaded.
std::u16string Tag(const char* tag)
{
    return std::u16string(gStringStore->GetString(tag));
}

class HudTest : public test::BattleDisplayTest
{
protected:
    // A fatal failure here makes GoogleTest skip the test body, so the tests may index mOwn[0] and
    // mOwn[1] without checking the size themselves.
    void SetUp() override
    {
        test::BattleDisplayTest::SetUp();
        LoadBattle();
        mOwn = Deployed(0);
        ASSERT_GE(mOwn.size(), 2u);
    }
    // TearDown runs even after a failed assertion, so the global debug mode is back at 0 before
    // the next test.
    void TearDown() override
    {
        gDebugMode = 0;
        test::BattleDisplayTest::TearDown();
    }

    // The camera as a frame render leaves it: its view and projection built.
    void PlaceCamera()
    {
        mDisplay->UpdateCamera();
        mDisplay->mCamera->BuildViewMatrix();
        // This local only receives the out parameter; PointAt reads mView and mProjection from the
        // camera itself.
        D3DXMATRIX projection;
        mDisplay->mCamera->SetProjection(u32(gScreenWidth), u32(gScreenHeight), &projection,
                                         mDisplay->mDevice);
    }
    // The cursor over a ground point of the map, in squares.
    void PointAt(float sx, float sy)
    {
        // A square is 32 world units wide and rows grow toward negative z: square (100, 120) lies
        // at x 3200, z -3840. The height comes from the map, so the point is on the terrain and
        // not under or above it.
        const D3DXVECTOR3 ground(sx * 32.0f, mDisplay->mBattleMap->GetSquareHeight(sx, sy),
                                 -sy * 32.0f);
        D3DXMATRIX viewProjection;
        D3DXMatrixMultiply(&viewProjection, &mDisplay->mCamera->mView,
                           &mDisplay->mCamera->mProjection);
        D3DXVECTOR4 clip;
        D3DXVec3Transform(&clip, &ground, &viewProjection);
        // Dividing by w gives -1 to 1 across the screen, which is shifted and scaled to pixels: 0
        // falls on the middle column, 512 of 1024. The y term is subtracted from 1 because screen
        // rows count downward. The point must be in front of the camera for the result to mean
        // anything.
        mDisplay->mCursorPos[0] = s32((clip.x / clip.w + 1.0f) * 0.5f * float(gScreenWidth));
        mDisplay->mCursorPos[1] = s32((1.0f - clip.y / clip.w) * 0.5f * float(gScreenHeight));
    }
    // The camera close over the squad's tile and the cursor on its centre, the hover updated;
    // the centre's x in world units.
    float HoverOver(const SBattleDisplaySlot* slot)
    {
        float x = 0.0f;
        float z = 0.0f;
        GetTileCentreWorld(slot->squad->mCurrentTile, &x, &z);
        mDisplay->mLookAt[0] = x;
        mDisplay->mLookAt[2] = z;
        mDisplay->mZoom = 0.0f;
        PlaceCamera();
        // Undoes the world scale and the sign of z, because PointAt takes squares with rows
        // counted upward.
        PointAt(x / 32.0f, -z / 32.0f);
        mDisplay->UpdateHoverInfo();
        return x;
    }
    // The cast is unchecked and the callers dereference the result at once, so the name must
    // belong to an existing button.
    CUIButton* Button(const char* name)
    {
        return static_cast<CUIButton*>(gUIManager->FindObject(name));
    }
    // The name is kept on the army's squad, not on the battle squad, hence the step through
    // ArmySquadOf.
    std::u16string Name(const SBattleDisplaySlot* slot)
    {
        return std::u16string(mDisplay->ArmySquadOf(slot)->mName);
    }

    // Side 0's deployed slots, refilled for each test. The display owns them; these are plain
    // pointers into it.
    std::vector<SBattleDisplaySlot*> mOwn;
};

TEST_F(HudTest, TheSummaryGivesTheSlotTheNameAndTheLivingMen)
{
    SBattleDisplaySlot* slot = mOwn[1];
    // Only the counter changes and no man is marked dead. The living are therefore expected as
    // mNumUnits less mDead: 20 men would read 17/20.
    slot->squad->mDead = 3;
    mDisplay->BuildSquadSummary(slot);
    const u32 men = slot->squad->mNumUnits;
    const std::u16string expected =
        Wide(("Squad " + std::to_string(slot->mIndex) + " : (").c_str()) + Name(slot) + u")\n" +
        Wide((std::to_string(men - 3) + "/" + std::to_string(men) + "\n").c_str());
    EXPECT_EQ(Wide(mDisplay->mSquadSummary), expected);
}

TEST_F(HudTest, TheTooltipFollowsTheSquadsStateAndAddons)
{
    SBattleDisplaySlot* slot = mOwn[0];
    CArmySquad* army = mDisplay->ArmySquadOf(slot);
    // Levels count from 0 but are shown from 1, so level 0 appears as (1).
    army->mLevel = 0;
    // The stored addon value is one more than the addon's index: 1 stands for GetAddon(eatWeapon,
    // 0). The 0 for the shield means none, and the tooltip gets no line for it.
    army->mAddons[eatWeapon] = 1;
    army->mAddons[eatShield] = 0;
    const u32 men = slot->squad->mNumUnits;
    const std::u16string count = Wide((std::to_string(men) + "/" + std::to_string(men)).c_str());
    const std::u16string weapon =
        u"\n" + Tag(("IDS_ADDON_" + std::string(gSideData->GetAddon(eatWeapon, 0)->mName)).c_str());
    CWideString text;
    mDisplay->FormatSquadTooltip(slot, &text);
    EXPECT_EQ(Wide(text), Name(slot) + u" (1)\n" + Tag("IDS_COHESION0") + u"\n" + count + weapon);

    // Exhaustion inserts a line between the cohesion and the men, while the shaken state changes
    // the cohesion tag. The same string is passed again, so the method must replace its content
    // and not append.
    slot->squad->mExhausted = true;
    slot->squad->mState = eSquadShaken;
    mDisplay->FormatSquadTooltip(slot, &text);
    EXPECT_EQ(Wide(text), Name(slot) + u" (1)\n" + Tag("IDS_COHESION2") + u"\n" +
                              Tag("IDS_FATIGUED") + u"\n" + count + weapon);

    // A squad off the field: its name and its cohesion.
    slot->squad->mState = eSquadRouted;
    // Cleared only around the call. The level, the men, the addons and the fatigue line all drop
    // out, although mExhausted is still set.
    slot->mInUse = false;
    mDisplay->FormatSquadTooltip(slot, &text);
    slot->mInUse = true;
    EXPECT_EQ(Wide(text), Name(slot) + u"\n" + Tag("IDS_COHESION3"));
}

TEST(TileEdgeTest, TheEdgeNearestTheCursor)
{
    struct TCase
    {
        s32 dx, dy;
        u32 edge;
    };
    // Offsets inside tile (2, 3) from its corner at the x-1 and y-1 edges, in world units.
    const TCase cases[] = {{10, 128, 1}, {128, 250, 2}, {250, 128, 3}, {128, 10, 4}, {0, 0, 1}};
    const STilePoint tile{2, 3};
    for (const TCase& c : cases)
    {
        // Tiles begin 64 squares in from the map's edge. Tile (2, 3) has its corner at x = 32 * 80
        // = 2560 and z = -32 * 88 = -2816, so the first case probes x 2570, z -2944.
        const s32 x = 32 * (64 + 8 * tile.x) + c.dx;
        const s32 z = -(32 * (64 + 8 * tile.y) + c.dy);
        EXPECT_EQ(TileEdgeAt(x, z, tile), c.edge) << c.dx << "," << c.dy;
    }
}

TEST_F(HudTest, HoveringASquadFillsTheHoverStateAndTheInfoText)
{
    SBattleDisplaySlot* slot = mOwn[0];
    const float x = HoverOver(slot);
    EXPECT_EQ(mDisplay->mHoverTile, slot->squad->mCurrentTile);
    EXPECT_EQ(mDisplay->mHoverSlot, slot);
    EXPECT_EQ(mDisplay->mLastHoveredSlot, slot);
    EXPECT_GE(mDisplay->mHoverTerrain, 0);
    // The edges count from 1, so any value but 0 shows that one was picked.
    EXPECT_NE(mDisplay->mHoverEdge, 0u);
    const auto* info = static_cast<CUIText*>(gUIManager->FindObject("BATTLEINFOTEXT"));
    const std::u16string text = Wide(info->mText);
    EXPECT_EQ(text.find(u"Map: "), 0u);
    EXPECT_NE(text.find(Wide(test::FORD_CROSSING)), std::u16string::npos);
    EXPECT_NE(text.find(Wide(mDisplay->mSquadSummary)), std::u16string::npos);
    // The view's tooltip: the squad, then the terrain.
    CWideString squad;
    mDisplay->FormatSquadTooltip(slot, &squad);
    const std::u16string tooltip = Wide(mDisplay->mLines[0]);
    // Position 0 means that the tooltip starts with the squad's text; merely containing it would
    // not be enough.
    EXPECT_EQ(tooltip.find(Wide(squad)), 0u);
    EXPECT_NE(
        tooltip.find(Tag(("IDS_TERRAINTYPE" + std::to_string(mDisplay->mHoverTerrain)).c_str())),
        std::u16string::npos);

    // A point in the map's border is no pick: the tile is kept, no squad is hovered, and the info
    // text keeps its three lines.
    mDisplay->mZoom = 1.0f;
    PlaceCamera();
    // The tiles start at square 64, so row 20 lies well inside the border while the column stays
    // that of the squad.
    PointAt(x / 32.0f, 20.0f);
    mDisplay->UpdateHoverInfo();
    EXPECT_EQ(mDisplay->mHoverSlot, nullptr);
    EXPECT_EQ(mDisplay->mHoverTile, slot->squad->mCurrentTile);
    EXPECT_EQ(Wide(info->mText).find(u"Map: "), 0u);
}

// A card armed from its button drops with the right button on the squad under the mouse, not on
// the tile the battle was centred on at its start (the first squad's).
TEST_F(HudTest, AnArmedCardDropsOnTheSquadUnderTheMouse)
{
    const s32 rally = gSideData->mCardTable->FindCard("RALLY");
    ASSERT_GE(rally, 0);
    ASSERT_TRUE(gSideData->mCardTable->mCards[rally].mPlaced);
    mDisplay->ResumeBattle(false);
    mDisplay->PauseBattle(false);
    // The deck stores the card's index plus one, so card 4 is entered as 5.
    mDisplay->mArmies[0].mDeck[0] = u32(rally) + 1;
    mDisplay->CreateCardSlots(false, false);
    mDisplay->PressCardSlot(0, 0);
    // The armed card is a slot number and 0 is the first slot, which is why an unarmed state needs
    // the separate value NO_CARD.
    ASSERT_EQ(mDisplay->mArmedCard, 0);

    SBattleDisplaySlot* target = mOwn[1];
    HoverOver(target);
    // With both squads on one tile, a drop on the starting tile could not be told from a drop
    // under the mouse.
    ASSERT_NE(target->squad->mCurrentTile, mOwn[0]->squad->mCurrentTile);
    mDisplay->OnLeftClick(2); // the right button
    const SCardSlot& slot = mDisplay->mCardSlots[0][0];
    EXPECT_TRUE(slot.played);
    EXPECT_EQ(mDisplay->mArmedCard, NO_CARD);
    ASSERT_EQ(mDisplay->mMarkerCount, 1u);
    EXPECT_EQ(mDisplay->mMarkers[0].squad, target->squad);
    ASSERT_NE(slot.script, nullptr);
    // The script is given the squad's index in the combat object's own list, so it is searched for
    // there and not taken from the slot. The loop ends because the target came from side 0's
    // deployed squads.
    u32 index = 0;
    while (mDisplay->mCombat->mSquad[0][index] != target->squad)
    {
        ++index;
    }
    const TScriptVariable* squad = slot.script->mHelper->FindVariable("gCardSquad", false);
    ASSERT_NE(squad, nullptr);
    EXPECT_EQ(squad->value, s32(index));
}

TEST_F(HudTest, ThePanelHasAButtonPerSquadWithItsAddonIconsAbove)
{
    CArmySquad* army = mDisplay->ArmySquadOf(mOwn[0]);
    army->mAddons[eatWeapon] = 1;
    army->mAddons[eatShield] = 0;
    // The addons are set before this call because the icons take their visibility from them.
    mDisplay->RefreshSquadButtons(true);
    const u32 count = mDisplay->mArmies[0].mSquadCount;
    for (u32 i = 0; i < count; ++i)
    {
        SCOPED_TRACE(i);
        CUIObject* button = mDisplay->mSquadButtons[i];
        ASSERT_NE(button, nullptr);
        // Ids and left edges follow the index: button 2 has id 0x9202 and starts at 10 + 96 = 106.
        EXPECT_EQ(button->mId, 0x9200 + i);
        EXPECT_EQ(std::string(button->mName), "BATTLESQUAD" + std::to_string(i));
        EXPECT_EQ(button->mUserValue, i);
        EXPECT_EQ(button->mRect.left, 10 + 48 * s32(i));
        EXPECT_EQ(button->mRect.top, 700);
        EXPECT_EQ(button->mParent, mDisplay);
    }
    // The entry after the last squad is null, so the count and the array agree on where the panel
    // ends.
    EXPECT_EQ(mDisplay->mSquadButtons[count], nullptr);
    CUIObject* weapon = mDisplay->mSquadButtons[0]->FindById(0x9300);
    CUIObject* shield = mDisplay->mSquadButtons[0]->FindById(0x9301);
    ASSERT_NE(weapon, nullptr);
    ASSERT_NE(shield, nullptr);
    EXPECT_TRUE(weapon->mVisible);
    // A squad without a shield still has the icon object; it is hidden, not left out.
    EXPECT_FALSE(shield->mVisible);
    EXPECT_EQ(weapon->mRect.left, 10);
    // The icon's bottom is the button's top, so it stands directly on the button.
    EXPECT_EQ(weapon->mRect.bottom, 700);
    EXPECT_EQ(weapon->mRect.right - weapon->mRect.left, 24);
    EXPECT_FALSE(weapon->mLines[0].IsEmpty());
    // The icon is the addon's own state sheet, as on the army list, not its model's skin.
    const CVTexture* icon = gSideData->GetAddon(eatWeapon, 0)->mIcon;
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(static_cast<CUIButton*>(weapon)->mTexture, icon);
    // If the two textures were the same, the check before this one could not tell the icon from
    // the skin.
    EXPECT_NE(icon, gSideData->GetAddonTexture(eatWeapon, 0, 0));

    // A squad taken off the field greys its button; laid out again without a rebuild the same
    // buttons stay.
    CUIObject* first = mDisplay->mSquadButtons[0];
    mOwn[0]->mInUse = false;
    mDisplay->RefreshSquadButtons(false);
    mOwn[0]->mInUse = true;
    // Equal pointers show that the buttons were updated in place and not created anew.
    EXPECT_EQ(mDisplay->mSquadButtons[0], first);
    EXPECT_TRUE(static_cast<CUIButton*>(first)->mGreyed);
}

TEST_F(HudTest, TheBarsShowStaminaAndMorale)
{
    SBattleDisplaySlot* slot = mOwn[0];
    CBattleSquad* squad = slot->squad;
    const RECT rect{100, 600, 164, 664};
    const s32 full = gTweaks[eTweakStamina];
    squad->mStamina = full;
    squad->mExhausted = false;
    TSquadBars bars = mDisplay->MeasureSquadBars(*slot, rect, 1024);
    // The bar is inset 4 pixels from each side of the 64 wide button, giving 104 to 160. A full
    // fill is 54, two less than those 56 pixels.
    EXPECT_EQ(bars.x0, 104);
    EXPECT_EQ(bars.x1, 104 + 56);
    EXPECT_EQ(bars.height, 8);
    EXPECT_EQ(bars.staminaTop, 664 - 12);
    EXPECT_EQ(bars.staminaFill, 54);
    EXPECT_EQ(bars.staminaColour, 0xff11ee11u);
    squad->mStamina = full / 2;
    bars = mDisplay->MeasureSquadBars(*slot, rect, 1024);
    // Half the stamina halves the fill to 27 and turns the colour from green to yellow. Exhaustion
    // then gives red by itself, with the stamina unchanged.
    EXPECT_EQ(bars.staminaFill, 27);
    EXPECT_EQ(bars.staminaColour, 0xffeeee11u);
    squad->mExhausted = true;
    EXPECT_EQ(mDisplay->MeasureSquadBars(*slot, rect, 1024).staminaColour, 0xffee1111u);

    const s32 morale = mDisplay->ArmySquadOf(slot)->GetStat(eStatMorale);
    ASSERT_GT(morale, 0);
    squad->mMaxMorale = morale;
    squad->mMorale = morale / 2;
    bars = mDisplay->MeasureSquadBars(*slot, rect, 1024);
    // The four fills share one scale: the whole bar, the current morale, and that morale capped at
    // the shaken and at the rout threshold. With a maximum of 100, a current 50 and a threshold of
    // 30 percent, the second is 27 and the capped one 54 * 30 / 100 = 16. Multiplying before
    // dividing keeps the integer result from collapsing to 0.
    EXPECT_EQ(bars.moraleFill[0], 54);
    EXPECT_EQ(bars.moraleFill[1], 54 * (morale / 2) / morale);
    EXPECT_EQ(bars.moraleFill[2],
              54 * std::min(morale / 2, morale * gTweaks[eTweakMoraleShakenPerc] / 100) / morale);
    EXPECT_EQ(bars.moraleFill[3],
              54 * std::min(morale / 2, morale * gTweaks[eTweakMoraleRoutPerc] / 100) / morale);
}

TEST_F(HudTest, SelectingKeepsTheSameSquadAndRefusesOnesThePlayerMayNotCommand)
{
    mDisplay->SelectSquad(s32(mOwn[0]->mIndex), true);
    EXPECT_EQ(mDisplay->mSelectedSquad, s32(mOwn[0]->mIndex));
    // An arbitrary mark: selecting the squad already selected must leave the running count alone.
    mDisplay->mSelectionTicks = 9;
    mDisplay->SelectSquad(s32(mOwn[0]->mIndex), false);
    EXPECT_EQ(mDisplay->mSelectionTicks, 9u);
    mOwn[1]->mScenarioCommand = false;
    mDisplay->SelectSquad(s32(mOwn[1]->mIndex), false);
    mOwn[1]->mScenarioCommand = true;
    // A refused squad does not leave the former selection standing; the selection is dropped and
    // its ticks start again from 0.
    EXPECT_EQ(mDisplay->mSelectedSquad, NO_SELECTION);
    EXPECT_EQ(mDisplay->mSelectionTicks, 0u);
}

TEST_F(HudTest, TheTogglesFollowTheSelectedSquad)
{
    mDisplay->RefreshSquadButtons(true);
    CBattleSquad* squad = mOwn[0]->squad;
    squad->mAggression = eAggressionReactive;
    // With this flag the third stance is expected to be closed, while the first two stay
    // available.
    squad->mHasWavered = true;
    // Written directly instead of through SelectSquad, so the buttons' new state comes from
    // RefreshOrderToggles.
    mDisplay->mSelectedSquad = s32(mOwn[0]->mIndex);
    mDisplay->RefreshOrderToggles();
    EXPECT_TRUE(Button("DEPLOYAGGRESSIONICON0")->IsEnabled());
    EXPECT_TRUE(Button("DEPLOYAGGRESSIONICON1")->IsEnabled());
    EXPECT_FALSE(Button("DEPLOYAGGRESSIONICON2")->IsEnabled());
    EXPECT_TRUE(Button("DEPLOYAGGRESSIONICON1")->mSelected);
    EXPECT_FALSE(Button("DEPLOYAGGRESSIONICON0")->mSelected);
    EXPECT_TRUE(Button("DEPLOYSPEEDTOGGLE")->IsEnabled());
    EXPECT_TRUE(static_cast<CUIButton*>(mDisplay->mSquadButtons[mOwn[0]->mIndex])->mSelected);
    EXPECT_FALSE(static_cast<CUIButton*>(mDisplay->mSquadButtons[mOwn[1]->mIndex])->mSelected);

    // Nothing selected: every stance and the pace are greyed.
    mDisplay->mSelectedSquad = NO_SELECTION;
    mDisplay->RefreshOrderToggles();
    for (const char* name : {"DEPLOYAGGRESSIONICON0", "DEPLOYAGGRESSIONICON1",
                             "DEPLOYAGGRESSIONICON2", "DEPLOYSPEEDTOGGLE"})
    {
        EXPECT_FALSE(Button(name)->IsEnabled()) << name;
    }
}

TEST_F(HudTest, TheFlankCounterRunsWhileTwoOrMoreSquadsAttack)
{
    SBattleDisplaySlot* slot = mOwn[0];
    // Either side's squad will do as an attacker here, since only the number of attackers is under
    // test.
    CBattleSquad* enemy = Deployed(1).empty() ? mOwn[1]->squad : Deployed(1)[0]->squad;
    slot->squad->mAttackers[0] = enemy;
    mDisplay->UpdateSquadButtonTooltips();
    EXPECT_EQ(slot->mFlankedTicks, 0u);
    slot->squad->mAttackers[1] = mOwn[1]->squad;
    mDisplay->UpdateSquadButtonTooltips();
    // The counter goes up once per call, so two calls with two attackers give 2. Falling back to
    // one attacker resets it instead of pausing it.
    mDisplay->UpdateSquadButtonTooltips();
    EXPECT_EQ(slot->mFlankedTicks, 2u);
    slot->squad->mAttackers[1] = nullptr;
    mDisplay->UpdateSquadButtonTooltips();
    EXPECT_EQ(slot->mFlankedTicks, 0u);
    slot->squad->mAttackers[0] = nullptr;
}

TEST_F(HudTest, TheButtonTooltipsNameTheSquadAndItsGround)
{
    mDisplay->RefreshSquadButtons(true);
    mDisplay->UpdateSquadButtonTooltips();
    CWideString squad;
    mDisplay->FormatSquadTooltip(mOwn[0], &squad);
    const std::u16string tooltip = Wide(mDisplay->mSquadButtons[0]->mLines[0]);
    EXPECT_EQ(tooltip.find(Wide(squad)), 0u);
    // The leading line break requires the terrain to stand on a line of its own, and it is the
    // terrain under the squad, not under the mouse.
    EXPECT_NE(tooltip.find(u"\n" + Tag(("IDS_TERRAINTYPE" + std::to_string(mDisplay->TerrainAtTile(
                                                                mOwn[0]->squad->mCurrentTile)))
                                           .c_str())),
              std::u16string::npos);
}

TEST_F(HudTest, DroppingASquadOnAnotherSwapsTheirTiles)
{
    SBattleDisplaySlot* a = mOwn[0];
    SBattleDisplaySlot* b = mOwn[1];
    const STilePoint tileA = a->mTile;
    const STilePoint tileB = b->mTile;
    // On equal tiles the checks below would hold without any move.
    ASSERT_NE(tileA, tileB);
    mDisplay->MoveDeployedSquad(tileB, a, b);
    EXPECT_EQ(a->mTile, tileB);
    EXPECT_EQ(b->mTile, tileA);
    EXPECT_EQ(a->squad->mCurrentTile, tileB);
    EXPECT_EQ(b->squad->mCurrentTile, tileA);
    // The displaced squad already stands on the other tile, yet its pending tile is the one it
    // gave up.
    EXPECT_TRUE(b->mPending);
    EXPECT_EQ(b->mPendingTile, tileB);
}

TEST_F(HudTest, RecordsSortFarthestFromTheCameraFirstByWholeSquares)
{
    // The camera stands over square (100, 100), 500 units up. Were the height counted, distances
    // of 10 and 20 squares would no longer differ by exactly 10.
    mDisplay->mCamera->mPosition = D3DXVECTOR3(100.0f * 32.0f, 500.0f, -100.0f * 32.0f);
    struct TCase
    {
        float a, b;
        int order;
    };
    // The result is b's whole distance less a's: 20 - 10 = 10 puts a after b, so the farther
    // record comes first. 10.2 and 10.9 both cut to 10 and compare equal; rounding would have
    // separated them.
    const TCase cases[] = {{10.0f, 20.0f, 10}, {20.0f, 10.0f, -10}, {10.2f, 10.9f, 0}};
    for (const TCase& c : cases)
    {
        const float a[2] = {100.0f + c.a, 100.0f};
        const float b[2] = {100.0f, 100.0f - c.b};
        EXPECT_EQ(CompareByCameraDistance(a, b), c.order) << c.a << " " << c.b;
    }
    const float kept[2] = {mOwn[0]->squad->mPosition[0], mOwn[0]->squad->mPosition[1]};
    mOwn[0]->squad->mPosition[0] = 110.0f;
    mOwn[0]->squad->mPosition[1] = 100.0f;
    mOwn[1]->squad->mPosition[0] = 80.0f;
    mOwn[1]->squad->mPosition[1] = 100.0f;
    const SBattleDisplaySlot* near = mOwn[0];
    const SBattleDisplaySlot* far = mOwn[1];
    // The comparator receives pointers to slot pointers, as when sorting an array of pointers. The
    // squads are 10 and 20 squares from the camera, hence 10.
    EXPECT_EQ(CompareSlotsByCameraDistance(&near, &far), 10);
    mOwn[0]->squad->mPosition[0] = kept[0];
    mOwn[0]->squad->mPosition[1] = kept[1];
}

TEST_F(HudTest, HidingTheHudNeedsItOffAndShowingBringsItBack)
{
    mDisplay->RefreshSquadButtons(true);
    mDisplay->HideHud();
    // While mHudOn is set, HideHud leaves the buttons as they are; the flag has to be cleared
    // first.
    EXPECT_TRUE(mDisplay->mSquadButtons[0]->mVisible);
    mDisplay->mHudOn = 0;
    mDisplay->HideHud();
    EXPECT_FALSE(mDisplay->mSquadButtons[0]->mVisible);
    EXPECT_FALSE(gUIManager->mCursorAndTooltips);
    EXPECT_FLOAT_EQ(mDisplay->mCamera->mNear, 10.0f);
    mDisplay->mHudOn = 1;
    mDisplay->ShowHud();
    EXPECT_TRUE(mDisplay->mSquadButtons[0]->mVisible);
    EXPECT_TRUE(gUIManager->mCursorAndTooltips);
}
} // namespace
