// The chat line: its message, sending and showing.
#include "ui/chat_line.h"

#include "ui/ui_edit_box.h"
#include "ui/ui_list_box.h"
#include "ui/ui_manager.h"

#include <cstring>

// Packs a typed line into one message, sends it through a hook and shows it in the chat list.
// SendChatLine joins name and text, and BuildChatMessage encodes them. The same bytes then go to
// gChatPeerSend and to AddChatLine, which is also the entry for received messages, so both kinds
// are decoded by ReadChatMessage. The controls are looked up through the manager on each call, and
// a missing hook or control skips only its own step.
TChatPeerSend gChatPeerSend = nullptr;
TChatPlayerName gChatPlayerName = nullptr;

namespace
{
constexpr u32 BYTE_BITS = 8;

u32 ReadU32(const u8* bytes)
{
    // Assembling single bytes works at any alignment and host byte order. Each byte is widened
    // first so that the shift by 24 cannot reach a sign bit.
    return u32(bytes[0]) | u32(bytes[1]) << BYTE_BITS | u32(bytes[2]) << (2 * BYTE_BITS) |
           u32(bytes[3]) << (3 * BYTE_BITS);
}

void WriteU32(u32 value, u8* bytes)
{
    for (u32 i = 0; i < 4; ++i)
    {
        bytes[i] = u8(value >> (i * BYTE_BITS));
    }
}

bool IsHighSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit < 0xDC00;
}

CUIListBox* ChatList(CUIManager* manager)
{
    // Checking the type before the cast matters because a control of another type may carry this
    // name.
    CUIObject* control = manager != nullptr ? manager->FindObject(CHAT_LIST_NAME) : nullptr;
    return control != nullptr && control->mType == eUITypeListBox
               ? static_cast<CUIListBox*>(control)
               : nullptr;
}
} // namespace

eChatRead ReadChatMessage(const void* message, s32 size, CWideString* line)
{
    const u8* bytes = static_cast<const u8*>(message);
    // The header size is cast to signed so that a negative size is rejected too. The size test
    // must precede ReadU32, which reads four bytes.
    if (message == nullptr || size < s32(CHAT_MESSAGE_HEADER_SIZE) ||
        ReadU32(bytes) != CHAT_MESSAGE_ID)
    {
        return eChatRead::eNotChat;
    }
    // An odd last byte is ignored: 499 bytes give 495 / 2 = 247 units.
    const u32 units = u32(size - s32(CHAT_MESSAGE_HEADER_SIZE)) / 2;
    CWideString text;
    for (u32 i = 0; i < units; ++i)
    {
        const u8* unit = bytes + CHAT_MESSAGE_HEADER_SIZE + 2 * i;
        const char16_t c = char16_t(unit[0] | unit[1] << BYTE_BITS);
        if (c == 0)
        {
            // The caller's line is assigned only here, once the terminator is found; the other
            // results leave it untouched.
            line->Assign(text);
            return eChatRead::eLine;
        }
        const char16_t one[2] = {c, 0};
        text.Append(one);
    }
    return eChatRead::eNoLine;
}

s32 BuildChatMessage(const CWideString& line, u8* message)
{
    u32 length = line.mLength < CHAT_MAX_LINE_UNITS ? line.mLength : CHAT_MAX_LINE_UNITS;
    // If the last unit that fits opens a surrogate pair, it goes too: a 250-unit line is cut to
    // 246, or to 245 when unit 245 is a high surrogate.
    if (length < line.mLength && length > 0 && IsHighSurrogate(line.mText[length - 1]))
    {
        --length; // a character is kept whole or left out
    }
    WriteU32(CHAT_MESSAGE_ID, message);
    // The loop runs one step past the text to write the terminator. The largest message is 4 + 2 x
    // 247 = 498 bytes, which the caller's buffer must hold.
    for (u32 i = 0; i <= length; ++i)
    {
        const char16_t c = i < length ? line.mText[i] : 0;
        message[CHAT_MESSAGE_HEADER_SIZE + 2 * i] = u8(c);
        message[CHAT_MESSAGE_HEADER_SIZE + 2 * i + 1] = u8(c >> BYTE_BITS);
    }
    return s32(CHAT_MESSAGE_HEADER_SIZE + 2 * (length + 1));
}

void SendChatLine(const CWideString& text)
{
    CUIManager* manager = gUIManager;
    CUIListBox* list = ChatList(manager);
    CUIEditBox* box = manager != nullptr ? manager->mChatEditBox : nullptr;
    // Placement comes before the empty-text return, so a call with no text still moves the box. It
    // takes the list's left and right edges and keeps its own height.
    if (list != nullptr && box != nullptr)
    {
        const RECT& area = list->mTextRect;
        const RECT under{area.left, area.bottom, area.right, area.bottom + box->Height()};
        box->SetRect(&under);
    }
    if (text.IsEmpty())
    {
        return;
    }
    CWideString line;
    line.Format(u"[%s] ", gChatPlayerName != nullptr ? gChatPlayerName() : u"");
    line.AppendString(text);
    u8 message[CHAT_MESSAGE_MAX_SIZE + 1];
    const s32 size = BuildChatMessage(line, message);
    if (gChatPeerSend != nullptr)
    {
        gChatPeerSend(message, size);
    }
    // Reading back the encoded message shows the sender the line exactly as cut for the peer.
    AddChatLine(manager, message, size);
}

bool AddChatLine(CUIManager* manager, const void* message, s32 size)
{
    CWideString line;
    const eChatRead read = ReadChatMessage(message, size, &line);
    if (read == eChatRead::eNotChat)
    {
        return false;
    }
    CUIListBox* list = ChatList(manager);
    if (read == eChatRead::eNoLine || list == nullptr)
    {
        // A chat message that cannot be shown still counts as handled, so the caller does not take
        // it for another kind.
        return true;
    }
    list->mWrapMode = 1;
    list->AddItem(line, 0, 0, nullptr, nullptr);
    // The index is taken after AddItem so that it names the new line: with 12 items it is 11.
    list->mScroll = s32(list->mItems.NumElements()) - 1;
    list->ClampScroll();
    return true;
}
