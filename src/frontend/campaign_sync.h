// The campaign message of a two-player campaign (id 0x9A4E0401): 64 bytes, sixteen
// little-endian u32 words, on the reliable peer channel. The host (side 0) chooses areas and
// both players must be ready before a quest starts; the message keeps the two campaign maps in
// step:
//
//   kind 0  area selected: word 2 show the text on arrival (0 or 1), word 3 the area, word 4
//           the pending area (-1 none), word 5 the new shared random value (0 to 32767)
//   kind 1  a forwarded quest-panel event: word 2 the control's id, word 3 the event's value,
//           word 4 its argument
//   kind 2  ready   kind 3  ask to start the movie   kind 4  start the movie
//
// Words without a meaning for the kind are 0. A message from the peer is outside input: one of
// another size, an unknown kind, an area that the campaign does not have, a control that is not
// one of the quest panel's forwarded controls, or any other value out of its range is a
// protocol error, which ends the link.
#pragma once

#include "kernel/types.h"

constexpr u32 CAMPAIGN_SYNC_ID = 0x9A4E0401u;
constexpr u32 CAMPAIGN_SYNC_WORDS = 16;
constexpr u32 CAMPAIGN_SYNC_SIZE = CAMPAIGN_SYNC_WORDS * 4;
constexpr u32 CAMPAIGN_SYNC_PROBLEM_SIZE = 128;
// The controls whose events the panel forwards, and so the only ones a peer may press.
constexpr const char* CAMPAIGN_SYNC_CONTROLS[] = {"SKIRMISHSCENARIOEASY", "SKIRMISHSCENARIOMEDIUM",
                                                  "SKIRMISHSCENARIOHARD", "QUESTTEXTQUIT"};

enum eCampaignSyncKind : u32
{
    eSyncAreaSelected = 0,
    eSyncPanelEvent = 1,
    eSyncReady = 2,
    eSyncAskMovie = 3,
    eSyncStartMovie = 4,
    eSyncKindCount
};

struct TCampaignSyncMessage
{
    u32 mId;
    u32 mKind;
    u32 mWords[CAMPAIGN_SYNC_WORDS - 2]; // word n of the table is mWords[n - 2]
};
static_assert(sizeof(TCampaignSyncMessage) == CAMPAIGN_SYNC_SIZE, "the campaign message");

// The message's bytes in wire order.
void EncodeCampaignSync(const TCampaignSyncMessage& message, u8* bytes);
// Reads and checks a received message: false with the reason for a protocol error. areaExists
// tells which areas the campaign has; controlAllowed whether a control id names one of the
// forwarded controls.
bool DecodeCampaignSync(const void* data, s32 size, bool (*areaExists)(u32 area),
                        bool (*controlAllowed)(u32 id), TCampaignSyncMessage* message,
                        char* problem, u32 problemSize);
