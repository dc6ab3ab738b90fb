// The army list's tests: an army list whose calls to other screens are recorded, on the army
// tests' small rule tables (see army_fixture.h), with its wheel made in code and no UI manager,
// so that every named control is absent and only the army, the wheel and the recorded calls
// change.
#pragma once

#include "army_fixture.h"
#include "frontend/armylist.h"
#include "kernel/tweak.h"
#include "ui/ui_button.h"
#include "ui/ui_wheel.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace test
{
class RecordingArmyList : public CArmyList
{
public:
    CArmy* GetArmy() override { return &mArmy; }
    void SetView() override { mCalls.push_back("SetView"); }
    void ShowLoadSave(s32 mode, u32 flags) override
    {
        mCalls.push_back("ShowLoadSave " + std::to_string(mode) + " " + std::to_string(flags));
    }
    void ShowNewArmySides(s32 mode) override
    {
        mCalls.push_back("ShowNewArmySides " + std::to_string(mode));
    }
    void RefreshCardWheel(bool open) override
    {
        mCalls.push_back(std::string("RefreshCardWheel ") + (open ? "1" : "0"));
    }
    void ChooseDifficulty(s32 difficulty) override
    {
        mCalls.push_back("ChooseDifficulty " + std::to_string(difficulty));
    }
    void ToggleCampaignLosses() override { mCalls.push_back("ToggleCampaignLosses"); }
    void ReturnToMainMenu() override { mCalls.push_back("ReturnToMainMenu"); }

    CArmy mArmy;
    std::vector<std::string> mCalls;
};

// Templates 0 FOOT (north, 100 gold, spear by default, pike allowed, round shield, converts to
// ARCHER), 1 HORSE (south, 300), 2 ARCHER (both sides, 150, bow); weapons 0 SPEAR (10), 1 PIKE
// (25, two-handed), 2 BOW (15); shield 0 ROUND (5, gives SHIELDED).
class ArmyListTest : public ArmyTest
{
protected:
    ArmyListTest()
    {
        memcpy(mOldTweaks, gTweaks, sizeof(mOldTweaks));
        SetDefaultTweaks(gTweaks);
        MakeStrings("IDS_RESOURCE0,\"gold\"\nIDS_CANNOT_AFFORD,\"Cannot afford\"\n"
                    "IDS_COST,\"Cost\"\nIDS_SQUADNAME0,\"Foot\"\nIDS_SQUADNAME1,\"Horse\"\n"
                    "IDS_SQUADNAME2,\"Archers\"\n");
        for (u32 t = 0; t < gSideData->GetNumSquadTemplates(); ++t)
        {
            gSideData->GetSquadTemplate(t)->mStringId = static_cast<s32>(t);
        }
        mList = std::make_unique<RecordingArmyList>();
        mWheel = std::make_unique<CUIWheel>(nullptr, 1, 500, 400, 64, 64);
        mList->mArmyListWheel = mWheel.get();
        mList->mArmyListWheel->AddHandler(ArmyListWheelCallback);
        mList->mArmy.mGold = 1000;
    }
    ~ArmyListTest() override
    {
        mList.reset();
        mWheel.reset();
        memcpy(gTweaks, mOldTweaks, sizeof(mOldTweaks));
    }

    CArmy& Army() { return mList->mArmy; }
    // Appends a squad to the army.
    CArmySquad& AddSquad(const CArmySquad& squad)
    {
        CArmySquad& added = Army().mSquads[Army().mSquadCount++];
        added = squad;
        return added;
    }
    // The values of the wheel's entries, in order.
    std::vector<u32> WheelValues() const
    {
        std::vector<u32> values;
        for (u32 i = 0; i < mWheel->mItems.NumElements(); ++i)
        {
            values.push_back(mWheel->mItems[i].value);
        }
        return values;
    }
    bool EntryEnabled(u32 index) const { return mWheel->mItems[index].button->IsEnabled(); }
    std::u16string EntryTip(u32 index, u32 line = 0) const
    {
        return std::u16string(mWheel->mItems[index].button->mLines[line].GetText());
    }
    // The player clicks the entry (argument 0), or the program selects it (the wheel's
    // selection argument).
    void Click(u32 index) { mWheel->PressItem(index, 0); }
    void Turn(u32 index) { mWheel->Select(index); }

    // Adds texts ("TAG,\"text\"" lines) to the string store as a newer set.
    static void AddStrings(const std::string& lines)
    {
        std::u16string wide = u"\xFEFF";
        for (char c : lines)
        {
            wide += static_cast<char16_t>(static_cast<unsigned char>(c));
        }
        gStringStore->LoadText("extra", 1, wide.data(), static_cast<u32>(wide.size() * 2));
    }
    int mOldTweaks[MAX_TWEAKS];
    std::unique_ptr<RecordingArmyList> mList;
    std::unique_ptr<CUIWheel> mWheel;
};
} // namespace test
