// The two-player campaign messages: their wire form and its checks, what the host sends when it
// selects an area, the forwarded quest-panel events, the readiness and the movie start, and
// the poll that takes one message from the peer channel a frame.
#include "frontend/campaign_sync.h"

#include "campaign/campaign.h"
#include "frontend/campaign_map_view.h"
#include "frontend/front_end.h"
#include "kernel/game_random.h"
#include "kernel/report.h"
#include "net/gmessage.h"
#include "ui/chat_line.h"
#include "ui/ui_manager.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace
{
// Builds, sends, checks and applies the fixed-size messages that keep two players' campaign maps
// in step. An outgoing message starts zeroed, gets its id, kind and words, and goes through
// SendMessage to the peer channel. Coming in, PollCampaignMessages looks at the waiting message,
// settles whether it is chat, campaign or something else, and hands a campaign message to
// HandleCampaignMessage. That decodes and checks the whole message before it changes any map
// state, so a refused message leaves the map untouched and ends the link. A forwarded event clears
// the ready state on both sides, and a two-player movie starts by an ask and a reply.
constexpr u32 WORD_SHOW_TEXT = 0;
constexpr u32 WORD_AREA = 1;
constexpr u32 WORD_PENDING = 2;
constexpr u32 WORD_RANDOM = 3;
constexpr u32 WORD_CONTROL = 0;
constexpr u32 WORD_VALUE = 1;
constexpr u32 WORD_ARGUMENT = 2;
constexpr u32 MAX_SHARED_RANDOM = 32767;
// This is -1 as a u32: the sender's cast of mPendingArea produces it, and HandleCampaignMessage
// turns it back into -1.
constexpr u32 NO_PENDING_AREA = 0xFFFFFFFFu;
// An event's value is a progress bar's click position, its argument a button or the wheel.
constexpr u32 MAX_EVENT_VALUE = 100;
// A list rather than a range, so 2 to 15 are refused although 16 is accepted.
constexpr u32 EVENT_ARGUMENTS[] = {0, 1, 16};
constexpr const char* QUEST_SCREEN = "QUESTTEXTDISPLAY";
constexpr const char* SKIRMISH_SCREEN = "SKIRMISHSCENARIO";
constexpr const char* QUIT_BUTTON = "QUESTTEXTQUIT";
constexpr const char* GO_BUTTON = "QUESTTEXTGO";

// Assembles the word byte by byte, so the result depends on neither the machine's byte order nor
// the buffer's alignment. Each byte is widened to u32 before its shift, which keeps a set top bit
// out of signed arithmetic. The bytes 01 04 4E 9A give 0x9A4E0401.
u32 ReadWord(const u8* bytes)
{
    return u32(bytes[0]) | (u32(bytes[1]) << 8) | (u32(bytes[2]) << 16) | (u32(bytes[3]) << 24);
}

void WriteWord(u8* bytes, u32 word)
{
    for (u32 i = 0; i < 4; ++i)
    {
        // The cast keeps the low 8 bits, so i = 0 stores the lowest byte and i = 3 the highest,
        // the order that ReadWord expects.
        bytes[i] = u8(word >> (8 * i));
    }
}

// Writes the reason and returns false, so that a failed check can report and refuse in one return
// statement. The separate declaration carries the format attribute, which lets the compiler check
// the arguments against the format string.
bool Problem(char* problem, u32 size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
bool Problem(char* problem, u32 size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // Cuts a reason that is too long and still ends it with a zero, as long as size is not 0.
    vsnprintf(problem, size, format, args);
    va_end(args);
    return false;
}

// Words from first on must be 0.
bool RestIsZero(const TCampaignSyncMessage& message, u32 first)
{
    // first counts in mWords, not in wire words: index 0 is wire word 2, and the last index is 13.
    for (u32 i = first; i < CAMPAIGN_SYNC_WORDS - 2; ++i)
    {
        if (message.mWords[i] != 0)
        {
            return false;
        }
    }
    return true;
}

bool IsTwoPlayerLink()
{
    // The order matters: each pointer is tested before it is used. Callers rely on a true result
    // to use gFrontEnd and gGMessage without testing them again.
    return gFrontEnd != nullptr && gFrontEnd->mTwoPlayer && gGMessage != nullptr &&
           gGMessage->HasPeer();
}

bool IsHost()
{
    // Without a front end the answer is host. The senders test the link first, so they reach this
    // only with a front end.
    return gFrontEnd == nullptr || gFrontEnd->mLocalSide0;
}

void SendMessage(const TCampaignSyncMessage& message)
{
    u8 bytes[CAMPAIGN_SYNC_SIZE];
    EncodeCampaignSync(message, bytes);
    gGMessage->Send(bytes, s32(sizeof(bytes)));
}

// For the kinds that carry no data. The words stay 0, as the receiver's RestIsZero check from word
// 0 demands.
void SendCampaignMessage(u32 kind)
{
    if (!IsTwoPlayerLink())
    {
        return;
    }
    TCampaignSyncMessage message = {};
    message.mId = CAMPAIGN_SYNC_ID;
    message.mKind = kind;
    SendMessage(message);
}

bool CampaignAreaExists(u32 area)
{
    // Area 0 and numbers from MAX_CAMPAIGN_AREAS up are refused here, so AreaExists is asked only
    // about numbers inside that range.
    return gCampaign != nullptr && area > 0 && area < MAX_CAMPAIGN_AREAS &&
           gCampaign->AreaExists(area);
}

// Accepts an id only if it belongs to an existing control with one of the forwarded names. The
// lookup by name must also lead back to the same object, so another control that merely shares the
// name is refused.
bool ForwardedControl(u32 id)
{
    CUIObject* control = gUIManager != nullptr ? gUIManager->FindObjectById(id) : nullptr;
    if (control == nullptr)
    {
        return false;
    }
    for (const char* name : CAMPAIGN_SYNC_CONTROLS)
    {
        if (CUIObject::IsNamed(control, name) && gUIManager->FindObject(name) == control)
        {
            return true;
        }
    }
    return false;
}

// Keeps the flag and the go button in step; changing mPeerReady elsewhere would need the same
// button update.
void PeerReadyChanged(bool ready)
{
    if (gFrontEnd != nullptr)
    {
        gFrontEnd->mPeerReady = ready ? 1 : 0;
        gFrontEnd->UpdateQuestGoButton();
    }
}

// A message the peer should never have sent: the link ends.
void EndLinkForProtocolError(const char* problem)
{
    LogWarning("The peer's campaign message is refused (%s); the link ends", problem);
    if (gGMessage != nullptr)
    {
        gGMessage->SendQuit();
        gGMessage->mDisconnected = 1;
    }
}
} // namespace

// The caller's buffer must hold CAMPAIGN_SYNC_SIZE bytes, since nothing here checks its length.
// The two header words take bytes 0 to 7, so mWords[3] lands at byte 8 + 4 * 3 = 20.
void EncodeCampaignSync(const TCampaignSyncMessage& message, u8* bytes)
{
    WriteWord(bytes, message.mId);
    WriteWord(bytes + 4, message.mKind);
    for (u32 i = 0; i < CAMPAIGN_SYNC_WORDS - 2; ++i)
    {
        WriteWord(bytes + 8 + 4 * i, message.mWords[i]);
    }
}

// Copies all words out first and checks them afterwards, so message may hold refused values when
// the result is false and must not be used then. The two callbacks keep the campaign and UI
// lookups out of the decoder. problem is written only on failure.
bool DecodeCampaignSync(const void* data, s32 size, bool (*areaExists)(u32 area),
                        bool (*controlAllowed)(u32 id), TCampaignSyncMessage* message,
                        char* problem, u32 problemSize)
{
    // The exact size is settled before the first read, because the reads below take all 64 bytes
    // without further checks.
    if (data == nullptr || size != s32(CAMPAIGN_SYNC_SIZE))
    {
        return Problem(problem, problemSize, "a campaign message of %d bytes, not %u", size,
                       CAMPAIGN_SYNC_SIZE);
    }
    const u8* bytes = static_cast<const u8*>(data);
    message->mId = ReadWord(bytes);
    message->mKind = ReadWord(bytes + 4);
    for (u32 i = 0; i < CAMPAIGN_SYNC_WORDS - 2; ++i)
    {
        message->mWords[i] = ReadWord(bytes + 8 + 4 * i);
    }
    const u32* w = message->mWords;
    if (message->mId != CAMPAIGN_SYNC_ID)
    {
        return Problem(problem, problemSize, "id 0x%08X is not a campaign message", message->mId);
    }
    switch (message->mKind)
    {
    case eSyncAreaSelected:
        if (w[WORD_SHOW_TEXT] > 1)
        {
            return Problem(problem, problemSize, "show-text flag %u", w[WORD_SHOW_TEXT]);
        }
        if (!areaExists(w[WORD_AREA]))
        {
            return Problem(problem, problemSize, "area %u, which the campaign does not have",
                           w[WORD_AREA]);
        }
        // Unlike the selected area, the pending one may be absent, so the none value is let
        // through before the campaign is asked.
        if (w[WORD_PENDING] != NO_PENDING_AREA && !areaExists(w[WORD_PENDING]))
        {
            return Problem(problem, problemSize,
                           "pending area %u, which the campaign does not have", w[WORD_PENDING]);
        }
        if (w[WORD_RANDOM] > MAX_SHARED_RANDOM)
        {
            return Problem(problem, problemSize, "shared random value %u", w[WORD_RANDOM]);
        }
        if (!RestIsZero(*message, WORD_RANDOM + 1))
        {
            return Problem(problem, problemSize, "an area message with unused words set");
        }
        return true;
    case eSyncPanelEvent:
    {
        if (!controlAllowed(w[WORD_CONTROL]))
        {
            return Problem(problem, problemSize, "control id %u, which the peer may not press",
                           w[WORD_CONTROL]);
        }
        if (w[WORD_VALUE] > MAX_EVENT_VALUE)
        {
            return Problem(problem, problemSize, "event value %u", w[WORD_VALUE]);
        }
        bool argument = false;
        for (u32 allowed : EVENT_ARGUMENTS)
        {
            argument = argument || w[WORD_ARGUMENT] == allowed;
        }
        if (!argument)
        {
            return Problem(problem, problemSize, "event argument %u", w[WORD_ARGUMENT]);
        }
        if (!RestIsZero(*message, WORD_ARGUMENT + 1))
        {
            return Problem(problem, problemSize, "an event message with unused words set");
        }
        return true;
    }
    case eSyncReady:
    case eSyncAskMovie:
    case eSyncStartMovie:
        // From index 0 on, so all fourteen words after the kind must be 0.
        if (!RestIsZero(*message, 0))
        {
            return Problem(problem, problemSize, "a kind %u message with data", message->mKind);
        }
        return true;
    default:
        return Problem(problem, problemSize, "kind %u", message->mKind);
    }
}

// Only the host's selection is sent; on the other side, or without a peer, the call does nothing.
void CUIGameView::SendAreaSelected()
{
    if (!IsTwoPlayerLink() || !IsHost())
    {
        return;
    }
    // One value is drawn, installed here and sent along, and the receiver installs the same one,
    // so both sides share it. It has to stay within MAX_SHARED_RANDOM, or the peer refuses the
    // message.
    const u32 random = GameRandom();
    if (gCampaignMapGameHooks.setSharedRandom != nullptr)
    {
        gCampaignMapGameHooks.setSharedRandom(random);
    }
    TCampaignSyncMessage message = {};
    message.mId = CAMPAIGN_SYNC_ID;
    message.mKind = eSyncAreaSelected;
    message.mWords[WORD_SHOW_TEXT] = mShowTextOnArrival ? 1 : 0;
    message.mWords[WORD_AREA] = u32(mSelectedArea);
    message.mWords[WORD_PENDING] = u32(mPendingArea);
    message.mWords[WORD_RANDOM] = random;
    SendMessage(message);
}

// Passes a quest-panel event to the peer. The host's events go out in any case, the other player's
// only when anyPlayer is set. mPeerReplay stops an event that is itself being replayed from the
// peer; without it the two sides would send the same press back and forth.
void CUIGameView::ForwardQuestEvent(TUIEvent* event, CUIObject* source, bool anyPlayer)
{
    if (!IsTwoPlayerLink() || source == nullptr || mPeerReplay || (!IsHost() && !anyPlayer))
    {
        return;
    }
    // The receiver does the same on arrival, so an event withdraws the readiness on both sides.
    PeerReadyChanged(false);
    TCampaignSyncMessage message = {};
    message.mId = CAMPAIGN_SYNC_ID;
    message.mKind = eSyncPanelEvent;
    message.mWords[WORD_CONTROL] = source->mId;
    message.mWords[WORD_VALUE] = u32(event->mValue);
    message.mWords[WORD_ARGUMENT] = u32(event->mArg);
    SendMessage(message);
}

// Alone, the movie plays at once. With two players nothing plays here: the host asks and waits for
// the start message, while the other player only reports being ready.
void CUIGameView::GoPressed()
{
    if (gFrontEnd == nullptr || !gFrontEnd->mTwoPlayer)
    {
        PlayQuestMovie();
        return;
    }
    if (IsHost())
    {
        // Disabled before the ask goes out, so the button does not invite a second ask while the
        // reply is pending.
        gUIManager->SetEnabledByName(GO_BUTTON, false, true);
        SendCampaignMessage(eSyncAskMovie);
    }
    else
    {
        SendCampaignMessage(eSyncReady);
        // The local flag is set as well, matching what the host sets when the ready message
        // arrives.
        PeerReadyChanged(true);
    }
}

// Takes at most one message a call. During a reveal or a screen transition it returns before
// touching the channel, so messages wait there until the map can act on them.
void CUIGameView::PollCampaignMessages()
{
    if (!IsTwoPlayerLink() || mReveal || gUIManager == nullptr ||
        gUIManager->mTransition != UI_NO_TRANSITION)
    {
        return;
    }
    // With true the message stays in the channel; the calls with false further down remove it once
    // its owner is known.
    const s32 size = gGMessage->Receive(mMessageBuffer, s32(sizeof(mMessageBuffer)), true);
    if (size <= 0)
    {
        return;
    }
    // Chat gets the first look, and a message it accepts is removed without reaching the campaign
    // checks.
    if (AddChatLine(gUIManager, mMessageBuffer, size))
    {
        gGMessage->Receive(mMessageBuffer, s32(sizeof(mMessageBuffer)), false);
        return;
    }
    // At least four bytes are needed before the id can be read; a shorter message counts as not
    // being a campaign one.
    const bool campaign = size >= 4 && (u32(mMessageBuffer[0]) | (u32(mMessageBuffer[1]) << 8) |
                                        (u32(mMessageBuffer[2]) << 16) |
                                        (u32(mMessageBuffer[3]) << 24)) == CAMPAIGN_SYNC_ID;
    if (!campaign)
    {
        // Another message waits for the battle that is starting; any other is dropped.
        if (!mBattleStarting)
        {
            gGMessage->Receive(mMessageBuffer, s32(sizeof(mMessageBuffer)), false);
        }
        return;
    }
    // Removed before it is handled, so that a refused message is not met again on the next poll.
    gGMessage->Receive(mMessageBuffer, s32(sizeof(mMessageBuffer)), false);
    char problem[CAMPAIGN_SYNC_PROBLEM_SIZE];
    if (!HandleCampaignMessage(mMessageBuffer, size, problem, sizeof(problem)))
    {
        EndLinkForProtocolError(problem);
    }
}

bool CUIGameView::HandleCampaignMessage(const u8* data, s32 size, char* problem, u32 problemSize)
{
    TCampaignSyncMessage message;
    if (!DecodeCampaignSync(data, size, CampaignAreaExists, ForwardedControl, &message, problem,
                            problemSize))
    {
        return false;
    }
    const u32* w = message.mWords;
    switch (message.mKind)
    {
    case eSyncAreaSelected:
        mShowTextOnArrival = w[WORD_SHOW_TEXT] != 0 ? 1 : 0;
        mSelectedArea = s32(w[WORD_AREA]);
        // The none value is mapped back to -1 explicitly instead of through an out-of-range cast.
        mPendingArea = w[WORD_PENDING] == NO_PENDING_AREA ? -1 : s32(w[WORD_PENDING]);
        if (gCampaignMapGameHooks.setSharedRandom != nullptr)
        {
            gCampaignMapGameHooks.setSharedRandom(w[WORD_RANDOM]);
        }
        TargetArea(mSelectedArea);
        mGliding = 1;
        gUIManager->HideScreen(QUEST_SCREEN);
        gUIManager->HideScreen(SKIRMISH_SCREEN);
        break;
    case eSyncPanelEvent:
    {
        PeerReadyChanged(false);
        // The decoder has already found this id through ForwardedControl, which is why the result
        // is used without a null test.
        CUIObject* control = gUIManager->FindObjectById(w[WORD_CONTROL]);
        // Raised only around Press, so that ForwardQuestEvent does not echo the replayed event to
        // the peer.
        mPeerReplay = 1;
        control->Press(s32(w[WORD_ARGUMENT]));
        mPeerReplay = 0;
        if (CUIObject::IsNamed(control, QUIT_BUTTON))
        {
            mGliding = 0;
        }
        break;
    }
    case eSyncReady:
        PeerReadyChanged(true);
        break;
    case eSyncAskMovie:
        // The side that was asked replies before it plays its own movie; the asking side plays
        // when the reply arrives.
        SendCampaignMessage(eSyncStartMovie);
        PlayQuestMovie();
        break;
    case eSyncStartMovie:
        PlayQuestMovie();
        break;
    default:
        break;
    }
    // A true result means the message was valid. Unknown kinds never get as far as the switch,
    // since the decoder refuses them.
    return true;
}
