// Fuzzes the lock-step layer with the peer's messages on a running two-player battle: a short
// battle of the headless runner on the bundled data, the layer on side 1, and the input a run of
// messages, each of one of the layer's kinds (ordered or datagram) with the fuzzer's bytes after
// its id. Between messages the layer's gate is asked and the model ticks while the battle runs.
// Nothing the peer sends may assert, end the program or touch memory it should not: a bad message
// ends the link, and then the run is over.
//
// An input is records of: a byte whose low bit chooses a datagram over an ordered message and
// whose other bits choose the kind, two bytes of length (at most the layer's message buffer
// less the id) and that many bytes.
#include "battle/battle_mp.h"
#include "battle/battle_squad.h"
#include "battle/battle_squad_slot.h"
#include "battle_runner.h"
#include "fuzz_support.h"
#include "gamedata/army.h"
#include "headless_data.h"
#include "kernel/report.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace
{
constexpr u32 MOST_MODEL_TICKS = 60;
constexpr u32 TICKS_A_MESSAGE = 3;

const char* const BATTLE = "MAP woodvalley\nSEED 21825\nTICKS 9000\nCHECKSUMEVERY 1000\n"
                           "ARMY DATA\\SKIRMISH\\ARMY1.SAV\nARMY DATA\\SKIRMISH\\ARMY3.SAV\n"
                           "SQUAD 0 0 6 12 0\nSQUAD 0 1 8 12 0\nSQUAD 1 0 8 15 180\n"
                           "SQUAD 1 1 11 16 180\n";

const u32 KINDS[] = {LOCKSTEP_ARMY_PIECE,
                     LOCKSTEP_ARMY_LAST_PIECE,
                     LOCKSTEP_STARTED,
                     LOCKSTEP_PLACEMENT,
                     LOCKSTEP_DRAG_END,
                     LOCKSTEP_TICK_SAMPLE,
                     LOCKSTEP_ECHO,
                     BATTLE_COMMAND_ID,
                     LOCKSTEP_SQUAD_ORDER,
                     LOCKSTEP_SQUAD_SETTINGS,
                     BATTLE_DELAY_CHANGE_ID,
                     LOCKSTEP_SNAPSHOT_PIECE,
                     LOCKSTEP_SNAPSHOT_LAST_PIECE};
constexpr u32 KIND_COUNT = sizeof(KINDS) / sizeof(KINDS[0]);

void Abort(const char*, const char*, int)
{
    abort(); // the peer's bytes reached an assertion or a fatal error
}

TBattleScript* Battle()
{
    static TBattleScript* battle = []
    {
        InitFuzzing();
        gAssertEndHook = Abort;
        const std::string path = MakeFuzzFolder() + "/battle.txt";
        WriteFuzzFile(path, BATTLE, strlen(BATTLE));
        std::filesystem::current_path(VANDRE_DATA_DIR);
        static CHeadlessData* data = new CHeadlessData();
        (void)data;
        TBattleScript* read = new TBattleScript;
        std::string problem;
        if (!ParseBattleScript(path.c_str(), read, &problem))
        {
            fprintf(stderr, "%s\n", problem.c_str());
            abort();
        }
        return read;
    }();
    return battle;
}

// Side 1's battle view: the runner's slots and armies, the view's own commands checked as the
// battle display checks them.
class CFuzzView : public IBattleMPView
{
public:
    explicit CFuzzView(CBattleRunner& runner) : mRunner(runner) {}
    SBattleSquadSlot* MPSlot(u32 side, u32 index) override { return mRunner.Slot(side, index); }
    CArmy* MPArmy(u32 side) override { return &mRunner.Army(side); }
    void MPSetPeerArmy(const CArmy&) override {} // the runner's squads keep their armies
    void MPPauseBattle() override {}
    void MPResumeBattle() override {}
    bool MPIsPaused() override { return false; }
    bool MPExecuteCommand(const SBattleCommand& command) override
    {
        if (command.mSubType == eCommandBattleResult)
        {
            mRunner.Combat().mWinner = command.mArgs[0];
            return true;
        }
        const SBattleSquadSlot* slot =
            mRunner.Slot(command.mSide, command.mArgs[0] % MAX_ARMY_SQUADS);
        return slot->mInUse;
    }
    bool MPMoveDeployedSquad(u32 side, u32 slot, s32, s32, s32) override
    {
        return mRunner.Slot(side, slot)->mInUse;
    }
    void MPEndSquadDrag(u32) override {}
    void MPPauseRefused() override {}
    void MPShowIndicators(eWaitingState, u32, s32) override {}
    u32 MPFramesPerSecond() override { return 30; }
    u32 MPUITick() override { return 0; }
    bool MPOfferChatLine(const void*, s32) override { return false; }

private:
    CBattleRunner& mRunner;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TBattleScript* battle = Battle();
    CBattleRunner runner;
    runner.mScriptOrders = false;
    std::string problem;
    if (!runner.SetUp(*battle, &problem))
    {
        abort();
    }
    CFuzzView view(runner);
    CBattleMP layer(&view, &runner.Combat(), nullptr, false);
    layer.mFrameRateRatio = 1.0f;
    u32 modelTicks = 0;
    u8 message[LOCKSTEP_MESSAGE_BUFFER];
    size_t at = 0;
    while (at + 3 <= size && !layer.LinkEnded())
    {
        const u8 kind = data[at];
        u32 length = u32(data[at + 1] | data[at + 2] << 8);
        at += 3;
        length = std::min<u32>({length, u32(size - at), LOCKSTEP_MESSAGE_BUFFER - 4});
        memcpy(message, &KINDS[(kind >> 1) % KIND_COUNT], 4);
        memcpy(message + 4, data + at, length);
        at += length;
        if (kind & 1)
        {
            layer.HandleDatagram(message, length + 4);
        }
        else
        {
            layer.HandleMessage(message, length + 4);
        }
        layer.mLatestPeerTick = layer.mCurrentTick + MP_MAX_DELAY;
        for (u32 i = 0; i < TICKS_A_MESSAGE && layer.TryTick(); ++i)
        {
            if (!layer.mOrderMode && modelTicks < MOST_MODEL_TICKS)
            {
                ++modelTicks;
                runner.Tick([](const std::string&) {});
            }
        }
    }
    return 0;
}
