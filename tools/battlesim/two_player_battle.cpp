// The headless runner's two-player battle: pairing over loopback, the army trade, and the frame
// loop of the lock-step gate, the order phases and the model ticks.
#include "two_player_battle.h"

#include "battle/battle_mp.h"
#include "battle/battle_squad.h"
#include "battle/combat.h"
#include "battle/out_of_sync.h"
#include "gamedata/side_data.h"
#include "kernel/report.h"
#include "net/gmessage.h"
#include "net/udp_transport_layer.h"
#include "platform/win32/time.h"
#include "platform/winsock/winsock.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Both greetings travel as bare text without the closing zero (26 bytes for this one) and are
// matched whole, so the two processes must agree on them to the letter.
constexpr char HELLO[] = "battlesim two-player hello";
constexpr char HELLO_ANSWER[] = "battlesim two-player welcome";
constexpr u32 PAIRING_MS = 30000;
constexpr u32 ARMY_WAIT_MS = 60000;
// Counted from the first pass of RunFrames, so the time spent waiting for the peer to start or to
// finish an order phase uses it up too.
constexpr u32 BATTLE_MS = 10 * 60 * 1000;
// After its end a side keeps its tick samples going until the peer has ended too.
constexpr u32 LINGER_MS = 20000;
constexpr u32 QUIT_MS = 500;
constexpr u32 HELLO_EVERY_MS = 100;
constexpr u32 HEADLESS_FPS = 30;
constexpr u32 LOOPBACK = 0x7F000001u; // 127.0.0.1

// The out-of-sync hook is a plain function with no object behind it, so the output of the run
// reaches it through this pointer. It belongs to one battle at a time: the constructor sets it and
// the destructor clears it.
const TBattleOutput* gSyncOutput = nullptr;

// An out-of-sync found: a line of the run, so that the peer's lines differ from it too.
void PrintOutOfSync(const char* text)
{
    if (gSyncOutput != nullptr && gCombat != nullptr)
    {
        (*gSyncOutput)(std::to_string(gCombat->mTick) + " out-of-sync " + text);
    }
    fprintf(stderr, "battlesim: %s\n", text);
}

bool Fail(const char* why)
{
    fprintf(stderr, "battlesim: %s\n", why);
    return false;
}

// The length is compared first, so memcmp runs only when the datagram holds exactly as many bytes
// as the text.
bool IsDatagram(const u8* data, s32 size, const char* text)
{
    return size == s32(strlen(text)) && memcmp(data, text, size_t(size)) == 0;
}

// One side's player and the view the lock-step layer calls back into. Armies, squads and combat
// state live in mRunner, and the MP methods only read or change them there. mLayer stays empty
// until TradeArmies makes it, so whatever follows it must not run before SetUp has called that.
class CTwoPlayerBattle : public IBattleMPView
{
public:
    CTwoPlayerBattle(const TTwoPlayerSettings& settings, const TBattleOutput& output)
        : mSettings(settings), mOutput(output)
    {
        gSyncOutput = &mOutput;
        gOutOfSyncHook = PrintOutOfSync;
    }
    // The body runs before the members are destroyed, so the active layer and the hook are
    // detached while the layer and the output reference still exist.
    ~CTwoPlayerBattle() override
    {
        SetActiveBattleMP(nullptr);
        gOutOfSyncHook = nullptr;
        gSyncOutput = nullptr;
    }

    bool Play();

    SBattleSquadSlot* MPSlot(u32 side, u32 index) override { return mRunner.Slot(side, index); }
    CArmy* MPArmy(u32 side) override { return &mRunner.Army(side); }
    void MPSetPeerArmy(const CArmy& army) override { mRunner.Army(OtherSide()) = army; }
    void MPPauseBattle() override {}
    void MPResumeBattle() override {}
    // At tick 0 the order mode is the deployment, which is no pause. From tick 1 on, the order
    // mode alone decides, which is why the pause and resume calls have nothing to store.
    bool MPIsPaused() override { return mLayer->mOrderMode && mRunner.Combat().mTick > 0; }
    bool MPExecuteCommand(const SBattleCommand& command) override;
    bool MPMoveDeployedSquad(u32, u32, s32, s32, s32) override { return false; }
    void MPEndSquadDrag(u32) override {}
    void MPPauseRefused() override {}
    void MPShowIndicators(eWaitingState, u32, s32) override {}
    u32 MPFramesPerSecond() override { return HEADLESS_FPS; }
    // Counts the passes of RunFrames, waiting ones included, and not the model ticks.
    u32 MPUITick() override { return mFrames; }
    bool MPOfferChatLine(const void*, s32) override { return false; }

private:
    u32 OtherSide() const { return mSettings.host ? 1 : 0; }
    u32 OwnSide() const { return mSettings.host ? 0 : 1; }
    bool Pair();
    bool TradeArmies(std::string* problem);
    bool LinkLost() const;
    bool RunFrames();
    void RunOrderPhase();
    bool OwnOrderDue();
    void Linger();

    TTwoPlayerSettings mSettings;
    const TBattleOutput& mOutput;
    // The layer is built on the channel and the channel on the transport. Members go in reverse
    // order, so keep these three in this order.
    CUDPTransportLayer mTransport;
    std::unique_ptr<CGMessage> mChannel;
    std::unique_ptr<CBattleMP> mLayer;
    CBattleRunner mRunner;
    std::vector<bool> mGiven; // per script order
    u32 mFrames = 0;
    bool mReadySent = false;
    u32 mPauseAsked = 0; // the own sequence number of the pause asked for, 0 none
};

bool CTwoPlayerBattle::Pair()
{
    if (!mTransport.Open(0, htonl(LOOPBACK)))
    {
        return Fail("cannot open a UDP port on the loopback address");
    }
    mChannel = std::make_unique<CGMessage>(&mTransport);
    u8 buffer[LOCKSTEP_MESSAGE_BUFFER];
    TNetAddress from = {};
    const u32 start = GetTickCount();
    if (mSettings.host)
    {
        // The number is written under another name and renamed only after a successful close, so
        // whoever waits for the port file never finds it half written.
        const std::string temporary = mSettings.portFile + ".part";
        FILE* file = fopen(temporary.c_str(), "w");
        if (file == nullptr || fprintf(file, "%u\n", unsigned(mTransport.Port())) < 0 ||
            fclose(file) != 0 || rename(temporary.c_str(), mSettings.portFile.c_str()) != 0)
        {
            return Fail("cannot write the port file");
        }
        // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFF00 to
        // 0x00000100 it gives 0x200, or 512 ms.
        while (GetTickCount() - start < PAIRING_MS)
        {
            mChannel->Update();
            const s32 size = mChannel->ReceiveUnsequenced(buffer, sizeof(buffer), &from);
            if (size > 0 && IsDatagram(buffer, size, HELLO))
            {
                // The host learns the guest's address only from this greeting, so the channel is
                // pointed at it here, before the pairing ends.
                mChannel->Reset(&from);
                mTransport.Send(reinterpret_cast<const u8*>(HELLO_ANSWER),
                                s32(strlen(HELLO_ANSWER)), &from);
                return true;
            }
            Sleep(1);
        }
        return Fail("no guest came");
    }
    const TNetAddress host = {htonl(LOOPBACK), mSettings.peerPort};
    mChannel->Reset(&host);
    // Set one interval back, so the first greeting leaves on the first pass. Later ones repeat
    // because UDP may drop a datagram.
    u32 lastHello = start - HELLO_EVERY_MS;
    while (GetTickCount() - start < PAIRING_MS)
    {
        if (GetTickCount() - lastHello >= HELLO_EVERY_MS)
        {
            mTransport.Send(reinterpret_cast<const u8*>(HELLO), s32(strlen(HELLO)), &host);
            lastHello = GetTickCount();
        }
        mChannel->Update();
        const s32 size = mChannel->ReceiveUnsequenced(buffer, sizeof(buffer), &from);
        if (size > 0 && from == host && IsDatagram(buffer, size, HELLO_ANSWER))
        {
            return true;
        }
        Sleep(1);
    }
    return Fail("the host did not answer");
}

bool CTwoPlayerBattle::LinkLost() const
{
    return mLayer->LinkEnded() || mChannel->mDisconnected || mChannel->mPeerLeft;
}

// Made the combat object: the layer over it, the own army out and the peer's in.
bool CTwoPlayerBattle::TradeArmies(std::string* problem)
{
    mLayer = std::make_unique<CBattleMP>(this, &mRunner.Combat(), mChannel.get(), mSettings.host);
    SetActiveBattleMP(mLayer.get());
    mLayer->SendArmy(mRunner.Army(OwnSide()));
    const u32 start = GetTickCount();
    while (!mLayer->mPeerArmyReceived)
    {
        // No frame loop runs yet, so the layer is driven by hand here; the army it receives lands
        // in the runner through MPSetPeerArmy.
        mLayer->Update(false);
        if (LinkLost() || GetTickCount() - start > ARMY_WAIT_MS)
        {
            *problem = "the peer's army did not arrive";
            return false;
        }
        Sleep(1);
    }
    return true;
}

bool CTwoPlayerBattle::MPExecuteCommand(const SBattleCommand& command)
{
    switch (command.mSubType)
    {
    case eCommandBattleResult:
        mRunner.Combat().mWinner = command.mArgs[0];
        return true;
    case eCommandDeck:
        // A deck value is a card number plus one, with 0 for an empty slot: value 3 needs
        // mCards[2] to be non-zero. The range test comes first to keep that index valid, and all
        // slots are checked before the copy, so a refused deck leaves the old one whole.
        for (u32 i = 0; i < DECK_SLOTS; ++i)
        {
            const u32 value = command.mArgs[1 + i];
            if (value > MAX_CARDS ||
                (value != 0 && mRunner.Army(command.mSide).mCards[value - 1] == 0))
            {
                return false;
            }
        }
        memcpy(mRunner.Army(command.mSide).mDeck, &command.mArgs[1], sizeof(CArmy::mDeck));
        return true;
    default:
        return false; // no deployment moves or cards in the headless battle
    }
}

// Tells whether a pause is worth asking for. An order at or beyond the script's last tick does not
// count: with 100 ticks, one set for tick 100 never stops the battle.
bool CTwoPlayerBattle::OwnOrderDue()
{
    const std::vector<TScriptOrder>& orders = mRunner.Script().orders;
    for (size_t i = 0; i < orders.size(); ++i)
    {
        if (!mGiven[i] && orders[i].side == OwnSide() && orders[i].tick <= mRunner.Combat().mTick &&
            orders[i].tick < mRunner.Script().ticks)
        {
            return true;
        }
    }
    return false;
}

// Gives everything due by now, not just the order that caused the pause: if that was due at tick
// 40 and the phase opens at 43, one set for 42 goes along. The orders must be given before
// SendOrdersAndReady, and clearing mPauseAsked lets a later order ask again.
void CTwoPlayerBattle::RunOrderPhase()
{
    const std::vector<TScriptOrder>& orders = mRunner.Script().orders;
    for (size_t i = 0; i < orders.size(); ++i)
    {
        if (!mGiven[i] && orders[i].side == OwnSide() && orders[i].tick <= mRunner.Combat().mTick)
        {
            mRunner.GiveOrder(orders[i]);
            mGiven[i] = true;
        }
    }
    mLayer->SendOrdersAndReady();
    mReadySent = true;
    mPauseAsked = 0;
}

// Returns true only when the runner's Tick reports the end. Each pass updates the layer, handles
// the order phase or the wish for one, then tries the gate; a continue still counts the frame and
// leaves running unchanged.
bool CTwoPlayerBattle::RunFrames()
{
    const u32 start = GetTickCount();
    for (bool running = true; running; ++mFrames)
    {
        mLayer->Update(true);
        if (LinkLost())
        {
            return Fail("the link to the peer was lost");
        }
        if (GetTickCount() - start > BATTLE_MS)
        {
            return Fail("the battle did not end in time");
        }
        if (!mLayer->mStarted)
        {
            Sleep(1);
            continue;
        }
        if (mLayer->mOrderMode && !mReadySent)
        {
            RunOrderPhase();
        }
        if (!mLayer->mOrderMode)
        {
            mReadySent = false;
            if (mPauseAsked == 0 && OwnOrderDue())
            {
                // A request that was taken up shows as a new own sequence number. If the number
                // has not moved, mPauseAsked stays 0 and the next pass asks again.
                const u32 before = mLayer->mLastOwnSequence;
                mLayer->RequestPause();
                mPauseAsked = mLayer->mLastOwnSequence != before ? mLayer->mLastOwnSequence : 0;
            }
        }
        if (!mLayer->TryTick())
        {
            Sleep(1);
            continue;
        }
        // The gate is tried in the order mode too, but the model stands still there. On the last
        // tick the snapshot is still sent before the loop ends.
        if (!mLayer->mOrderMode)
        {
            running = mRunner.Tick(mOutput);
            mLayer->SendSquadSnapshot(mRunner.Combat().mTick);
        }
    }
    return true;
}

void CTwoPlayerBattle::Linger()
{
    const u32 start = GetTickCount();
    while (!LinkLost() && mLayer->mLatestPeerTick < mLayer->mCurrentTick &&
           GetTickCount() - start < LINGER_MS)
    {
        mLayer->Update(true);
        Sleep(1);
    }
    // The peer may still wait for the samples of this side's last ticks; a short while more.
    for (u32 quit = GetTickCount(); GetTickCount() - quit < QUIT_MS && !LinkLost();)
    {
        mLayer->Update(true);
        Sleep(1);
    }
}

bool CTwoPlayerBattle::Play()
{
    TBattleScript script;
    ReadBattleScript(mSettings.script.c_str(), &script);
    mGiven.assign(script.orders.size(), false);
    if (!Pair())
    {
        return false;
    }
    // The runner must not give the script's orders itself, since RunOrderPhase does so at the
    // lock-step's moments. The callbacks have to be in place before SetUp, which trades the armies
    // through mBeforeDeploy.
    mRunner.mScriptOrders = false;
    mRunner.mBeforeDeploy = [this](std::string* problem) { return TradeArmies(problem); };
    mRunner.mBreakOff = [this](CBattleSquad* squad)
    {
        // The layer names a squad by its slot, so the pointer is looked up among the own slots; a
        // squad of the peer matches none and sends nothing.
        for (u32 i = 0; i < MAX_ARMY_SQUADS; ++i)
        {
            if (mRunner.Slot(OwnSide(), i)->squad == squad)
            {
                mLayer->SendBreakOffMelee(i);
            }
        }
    };
    std::string problem;
    if (!mRunner.SetUp(script, &problem))
    {
        return Fail(problem.c_str());
    }
    mLayer->SendStarted();
    mRunner.PrintHeader(mOutput);
    const bool ended = RunFrames();
    fprintf(stderr, "battlesim: the two-player battle stopped at lock-step tick %u, delay %d\n",
            mLayer->mCurrentTick, mLayer->mDelay);
    if (ended)
    {
        Linger();
    }
    mChannel->SendQuit();
    // Keeps the channel running until nothing is pending, the quit message included, but for no
    // more than half a second in case the peer has already gone.
    for (u32 start = GetTickCount();
         GetTickCount() - start < QUIT_MS && mChannel->NumPending() > 0;)
    {
        mChannel->Update();
        Sleep(1);
    }
    return ended;
}
} // namespace

int RunTwoPlayerBattle(const TTwoPlayerSettings& settings, const TBattleOutput& output)
{
    CTwoPlayerBattle battle(settings, output);
    return battle.Play() ? 0 : 1;
}
