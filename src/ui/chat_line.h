// The in-game chat line between the two players of a networked campaign. The lines show in the
// list box "InGameChat" of the campaign map and battle screens (in wrap mode, newest at the
// bottom); the line being typed is the UI manager's chat edit box, which SendChatLine places
// right under that list each frame. A typed line goes to the peer as one chat message and is
// shown at once in the sender's own list; the readers of the peer's messages offer every
// message they receive to AddChatLine, which takes the chat messages.
//
// The chat message, little-endian: u32 id 0x0116A4EC, then the line (the sender's name in
// brackets and the text) as UTF-16 units with a terminator. It must fit the peer channel's
// payload of 499 bytes: a line holds at most 246 units; a longer one (a long player name before
// a full edit box) is cut there, never inside a character. A received message is outside input:
// at most its own length is read, and one without a terminated line is dropped.
//
// The UI lies below the network layer: the channel and the player's name reach it through two
// hooks, which the network layer installs when it opens the channel.
#pragma once

#include "kernel/types.h"
#include "kernel/wide_string.h"

class CUIManager;

constexpr u32 CHAT_MESSAGE_ID = 0x0116A4EC;
constexpr s32 CHAT_MESSAGE_MAX_SIZE = 499;
constexpr u32 CHAT_MESSAGE_HEADER_SIZE = 4;
// Units of a line, its terminator not counted.
constexpr u32 CHAT_MAX_LINE_UNITS = (CHAT_MESSAGE_MAX_SIZE - CHAT_MESSAGE_HEADER_SIZE) / 2 - 1;
constexpr const char* CHAT_LIST_NAME = "InGameChat";

// Sends one message to the peer over the reliable channel (CGMessage::Send).
typedef void (*TChatPeerSend)(const void* message, s32 size);
extern TChatPeerSend gChatPeerSend;
// The local player's name (the lobby's).
typedef const char16_t* (*TChatPlayerName)();
extern TChatPlayerName gChatPlayerName;

// What a received message holds for the chat.
enum class eChatRead
{
    eNotChat, // another kind of message
    eNoLine,  // a chat message without a terminated line: dropped
    eLine,
};

// Reads a message of size bytes; the line goes to line.
eChatRead ReadChatMessage(const void* message, s32 size, CWideString* line);
// The chat message of a line, with the line cut to fit; returns its size in bytes.
s32 BuildChatMessage(const CWideString& line, u8* message);

// The chat hook: places the chat edit box under the chat list; a text that is not empty goes
// to the peer and into the own list as "[name] text".
void SendChatLine(const CWideString& text);
// True for a chat message (shown in the chat list when there is one), false for another kind.
bool AddChatLine(CUIManager* manager, const void* message, s32 size);
