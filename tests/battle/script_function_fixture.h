// A small battle for the battle-script tests: the combat fixture's battle with the function set,
// scripts compiled from text against it, the battle view's hooks recorded as lines of text, a
// campaign's quest variables in a table, and the log and warnings the functions write.
#pragma once

#include "battle/battle_script_handler.h"
#include "battle/battle_script_hooks.h"
#include "combat_fixture.h"
#include "kernel/report.h"
#include "kernel/script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace test
{
// Runs single battle-script calls against a small battle and keeps what they did where a test can
// read it. Call compiles one line against mHandler and returns its value, while installed hooks
// turn view calls into lines in mHookCalls. The hooks and the log writer capture nothing, so they
// reach the running test through statics: Recorder for the object, LogText and QuestTable for
// shared data. The constructor resets these and the destructor detaches them, so one object may
// live at a time.
class ScriptFunctionTest : public CombatTest
{
public:
    // The log text and the quest table outlive a test, so both are emptied here. The hooks start
    // unset: a test has a view or a campaign only once it installs one.
    ScriptFunctionTest()
    {
        Recorder() = this;
        LogText().clear();
        gErrorLogWriter = [](const char* text) { LogText() += text; };
        gBattleScriptHooks = {};
        QuestTable().clear();
    }
    // The hooks go before Recorder is emptied, because a recorded call after that would go through
    // a null pointer.
    ~ScriptFunctionTest() override
    {
        gBattleScriptHooks = {};
        gErrorLogWriter = nullptr;
        Recorder() = nullptr;
    }

    // Side 0: squad 0 on (2, 2) with 8 men of type 3, squad 1 on (5, 5). Side 1: squad 100 on
    // (7, 7), then two the scenario placed, 101 on (3, 8) and 102 on (6, 2).
    void SetUpBattle()
    {
        // A type of 3 can be told from the 0 that a missing squad gives, as in GetSquadType(0)
        // against GetSquadType(55).
        Template(eFootTemplate)->mSquadType = 3;
        // Script ids follow the order of these calls, side 0 from 0 and side 1 from 100, so
        // swapping two lines changes the ids the tests name.
        mOwn = AddSquad(0, {2, 2});
        mSecond = AddSquad(0, {5, 5});
        mEnemy = AddSquad(1, {7, 7});
        AddSquad(1, {3, 8})->mPlacedByScenario = true;
        AddSquad(1, {6, 2})->mPlacedByScenario = true;
    }

    // The value of one expression, a call, compiled as a script and run once.
    s32 Call(const std::string& call)
    {
        // Each call gets its own script, so no variable lasts from one Call to the next. The
        // battle and mHandler do last, which is how gold adds up over calls.
        const std::string text = "INT r\nr = " + call + "\n";
        CScript script(text.c_str(), &mHandler, nullptr, false);
        script.Run();
        return script.mHelper->FindVariable("r", false)->value;
    }

    // Runs a card or battle script once as the battle view does after a model tick, with its
    // tick variable at tick.
    static void RunAt(CScript& script, s32 tick)
    {
        // A script without a tick variable still runs. Otherwise the value is stored first, so
        // that the block already reads the new tick.
        if (script.mTickVar != nullptr)
        {
            script.mTickVar->value = tick;
        }
        script.RunBlock(script.mRootBlock);
    }

    // Except for getMySide, each hook adds one line to mHookCalls, so one comparison covers the
    // number, order and arguments of the calls.
    void InstallViewHooks()
    {
        gBattleScriptHooks.showText = [](s32 id, s32 font)
        { Record("ShowText " + std::to_string(id) + " " + std::to_string(font)); };
        gBattleScriptHooks.showEffect =
            [](const char* name, s32 x, s32 y, s32 flags, CBattleSquad* squad)
        { Record("ShowEffect " + EffectText(name, x, y, flags, squad)); };
        gBattleScriptHooks.removeEffect =
            [](const char* name, s32 x, s32 y, s32 flags, CBattleSquad* squad)
        { Record("RemoveEffect " + EffectText(name, x, y, flags, squad)); };
        gBattleScriptHooks.rewardSquadSkill = [](CBattleSquad* squad, const char* skill)
        { Record("RewardSquadSkill " + Id(squad) + " " + skill); };
        gBattleScriptHooks.rewardSquadAddon = [](CBattleSquad* squad, s32 type, s32 mask)
        {
            Record("RewardSquadAddon " + Id(squad) + " " + std::to_string(type) + " " +
                   std::to_string(mask));
        };
        gBattleScriptHooks.rewardSetWon = [](s32 reward, s32 won)
        { Record("RewardSetWon " + std::to_string(reward) + " " + std::to_string(won)); };
        gBattleScriptHooks.addTempSquadSkill = [](CBattleSquad* squad, const char* skill)
        { Record("AddTempSquadSkill " + Id(squad) + " " + skill); };
        gBattleScriptHooks.removeTempSquadSkill = [](CBattleSquad* squad, const char* skill)
        { Record("RemoveTempSquadSkill " + Id(squad) + " " + skill); };
        gBattleScriptHooks.addReward = [](s32 id, const char* skill, s32 gold, s32 weapons,
                                          s32 shields, s32 upgrades, const char* card)
        {
            Record("AddReward " + std::to_string(id) + " " + skill + " " + std::to_string(gold) +
                   " " + std::to_string(weapons) + " " + std::to_string(shields) + " " +
                   std::to_string(upgrades) + " " + card);
        };
        gBattleScriptHooks.removeSquad = [](CBattleSquad* squad)
        { Record("RemoveSquad " + Id(squad)); };
        gBattleScriptHooks.moveCamera = [](s32 x, s32 y, float zoom, s32 steps)
        {
            char zoomText[32];
            snprintf(zoomText, sizeof(zoomText), "%.2f", zoom);
            Record("MoveCamera " + std::to_string(x) + " " + std::to_string(y) + " " + zoomText +
                   " " + std::to_string(steps));
        };
        gBattleScriptHooks.setPaused = [] { Record("PauseBattle"); };
        gBattleScriptHooks.setWeatherEffectEnabled = [](bool on)
        { Record(on ? "Weather on" : "Weather off"); };
        gBattleScriptHooks.showMessage = [](const char* popup, s32 id, const char* image)
        { Record(std::string("ShowMessage ") + popup + " " + std::to_string(id) + " " + image); };
        // A side of 1 differs from the 0 that GetMySide gives without a hook, which shows that the
        // answer came from here.
        gBattleScriptHooks.getMySide = [] { return s32(1); };
    }

    // A campaign's quest variables, names kept upper case.
    void InstallQuestVariables(const std::map<std::string, s32>& variables)
    {
        // Keys must be upper case, because the hooks raise only the name they look up: a key
        // written Saremi would never be found.
        QuestTable() = variables;
        gBattleScriptHooks.getQuestVariable = [](const char* name, s32* value)
        {
            auto found = QuestTable().find(Upper(name));
            *value = found != QuestTable().end() ? found->second : 0;
            return found != QuestTable().end();
        };
        gBattleScriptHooks.setQuestVariable = [](const char* name, s32 value)
        {
            auto found = QuestTable().find(Upper(name));
            // Setting creates nothing. False tells the caller that the name is missing, and the
            // table stays as it was.
            if (found == QuestTable().end())
            {
                return false;
            }
            found->second = value;
            return true;
        };
    }
    static std::map<std::string, s32>& QuestVariables() { return QuestTable(); }

    CBattleScriptHandler mHandler;
    CBattleSquad* mOwn = nullptr;
    CBattleSquad* mSecond = nullptr;
    CBattleSquad* mEnemy = nullptr;
    std::vector<std::string> mHookCalls;
    // Everything the log and the warnings wrote since the test began.
    std::string& mLog = LogText();
    // This is the same string as mLog, so clearing one empties the other.
    std::string& mWarnings = LogText();

private:
    static ScriptFunctionTest*& Recorder()
    {
        static ScriptFunctionTest* recorder = nullptr;
        return recorder;
    }
    static std::string& LogText()
    {
        static std::string text;
        return text;
    }
    static std::map<std::string, s32>& QuestTable()
    {
        static std::map<std::string, s32> table;
        return table;
    }
    static void Record(const std::string& line) { Recorder()->mHookCalls.push_back(line); }
    static std::string Id(const CBattleSquad* squad)
    {
        return std::to_string(ScriptSquadId(squad));
    }
    static std::string EffectText(const char* name, s32 x, s32 y, s32 flags,
                                  const CBattleSquad* squad)
    {
        // A tile effect has a null squad and is written with none in its place, so Id is asked
        // only for a real squad.
        return std::string(name) + " " + std::to_string(x) + " " + std::to_string(y) + " " +
               std::to_string(flags) + " " + (squad != nullptr ? "squad " + Id(squad) : "none");
    }
    static std::string Upper(std::string text)
    {
        // The lambda takes unsigned char because std::toupper is undefined for most negative
        // values, which a plain char may hold.
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return char(std::toupper(c)); });
        return text;
    }
};
} // namespace test
