// The in-game chat line: the message a typed line becomes (the name in brackets, the exact
// size, the cut at the channel's limit), the own list showing it at once, received messages of
// other kinds and with no list, a received message read no further than its length, long lines
// wrapped with the newest row in view, the edit box kept under the list every frame, and the
// chat keys in both modes.
#include "ui/chat_line.h"
#include "ui/font_manager.h"
#include "ui/ui_edit_box.h"
#include "ui/ui_list_box.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
std::vector<std::vector<u8>> gSent;
std::vector<std::u16string> gHooked;

void RecordSend(const void* message, s32 size)
{
    const u8* bytes = static_cast<const u8*>(message);
    gSent.emplace_back(bytes, bytes + size);
}

const char16_t* Ann()
{
    return u"Ann";
}

void RecordHook(const CWideString& text)
{
    gHooked.push_back(text.GetText());
}

std::vector<u8> Message(const std::u16string& line, bool terminated = true)
{
    std::vector<u8> bytes = {0xEC, 0xA4, 0x16, 0x01};
    for (char16_t c : line)
    {
        bytes.push_back(u8(c));
        bytes.push_back(u8(c >> 8));
    }
    if (terminated)
    {
        bytes.push_back(0);
        bytes.push_back(0);
    }
    return bytes;
}

class ChatLine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gSent.clear();
        gHooked.clear();
        gChatPeerSend = RecordSend;
        gChatPlayerName = Ann;
        CUIObject* root = new CUIObject(1, nullptr);
        const RECT rect{100, 100, 300, 300};
        mList = new CUIListBox(root, 2, &rect, &rect, "f.tga", "c.tga", "s.tga");
        mList->SetName(CHAT_LIST_NAME);
        gUIManager->AddScreen(root, 0, 0);
        gUIManager->ShowScreenById(1, true);
    }
    void TearDown() override
    {
        gChatPeerSend = nullptr;
        gChatPlayerName = nullptr;
        gChatSendHook = nullptr;
    }
    std::u16string LastRow() const
    {
        return mList->mItems[mList->mItems.NumElements() - 1].text.GetText();
    }

    test::UIWorld mWorld;
    CUIListBox* mList = nullptr;
};

TEST_F(ChatLine, ATypedLineGoesToThePeerAndIntoTheOwnList)
{
    SendChatLine(CWideString("hello"));
    ASSERT_EQ(gSent.size(), 1u);
    EXPECT_EQ(gSent[0].size(), 28u);
    EXPECT_EQ(gSent[0], Message(u"[Ann] hello"));
    ASSERT_EQ(mList->mItems.NumElements(), 1u);
    EXPECT_EQ(LastRow(), u"[Ann] hello");
    EXPECT_EQ(mList->mWrapMode, 1);
    // The per-frame call with an empty text sends nothing.
    SendChatLine(CWideString());
    EXPECT_EQ(gSent.size(), 1u);
}

TEST_F(ChatLine, ALineThatWouldNotFitTheChannelIsCutWithoutSplittingACharacter)
{
    std::u16string text(243, u'a'); // with "[Ann] " one unit past the limit
    CWideString typed;
    typed.Set(text.c_str());
    SendChatLine(typed);
    ASSERT_EQ(gSent.size(), 1u);
    EXPECT_EQ(gSent[0].size(), size_t(CHAT_MESSAGE_MAX_SIZE - 1));
    // A pair at the cut is left out whole.
    std::u16string paired(239, u'a');
    paired += u"\U0001F600";
    typed.Set(paired.c_str());
    SendChatLine(typed);
    CWideString line;
    ASSERT_EQ(ReadChatMessage(gSent[1].data(), s32(gSent[1].size()), &line), eChatRead::eLine);
    EXPECT_EQ(line.mLength, CHAT_MAX_LINE_UNITS - 1);
    EXPECT_EQ(line.mText[line.mLength - 1], u'a');
}

TEST_F(ChatLine, ReceivedMessagesAreTakenOnlyWhenTheyAreChat)
{
    const std::vector<u8> other = {0x01, 0x00, 0x77, 0xBA, 'h', 0, 0, 0};
    EXPECT_FALSE(AddChatLine(gUIManager, other.data(), s32(other.size())));
    EXPECT_FALSE(AddChatLine(gUIManager, other.data(), 3));
    EXPECT_EQ(mList->mItems.NumElements(), 0u);
    const std::vector<u8> chat = Message(u"[Bo] hi");
    EXPECT_TRUE(AddChatLine(gUIManager, chat.data(), s32(chat.size())));
    EXPECT_EQ(LastRow(), u"[Bo] hi");
    // Read no further than the message: without its terminator it holds no line.
    const std::vector<u8> open = Message(u"[Bo] no end", false);
    EXPECT_TRUE(AddChatLine(gUIManager, open.data(), s32(open.size())));
    EXPECT_EQ(mList->mItems.NumElements(), 1u);
    EXPECT_TRUE(AddChatLine(gUIManager, chat.data(), 4));
    EXPECT_TRUE(AddChatLine(gUIManager, chat.data(), s32(chat.size()) - 1)); // odd, cut
    EXPECT_EQ(mList->mItems.NumElements(), 1u);
    // With no list on screen a chat message is still taken.
    mList->SetName("ELSEWHERE");
    EXPECT_TRUE(AddChatLine(gUIManager, chat.data(), s32(chat.size())));
}

TEST_F(ChatLine, LongLinesWrapAndTheNewestRowStaysInView)
{
    for (int i = 0; i < 12; ++i)
    {
        const std::vector<u8> chat =
            Message(u"[Bo] a long line of chat that needs more than one row to show " +
                    std::u16string(1, char16_t(u'A' + i)));
        AddChatLine(gUIManager, chat.data(), s32(chat.size()));
        s32 top = 0;
        const s32 first = mList->FirstVisible(&top);
        const s32 last = s32(mList->mItems.NumElements()) - 1;
        EXPECT_LE(first, last);
        EXPECT_GE(first + mList->mRows - 1, last) << i;
    }
    EXPECT_GT(mList->mItems.NumElements(), 24u);
    EXPECT_EQ(LastRow().back(), u'L');
}

TEST_F(ChatLine, TheEditBoxFollowsTheListEveryFrame)
{
    gChatSendHook = SendChatLine;
    gUIManager->SetChatInput(true);
    CUIEditBox* box = gUIManager->mChatEditBox;
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->mId, UI_CHAT_EDIT_BOX_ID);
    EXPECT_EQ(box->mMaxLength, UI_CHAT_MAX_LENGTH);
    const s32 lineHeight = gUIManager->mFonts->GetFont(0).mLineHeight;
    gUIManager->DrawScreens();
    EXPECT_EQ(box->mRect.left, 100);
    EXPECT_EQ(box->mRect.top, 300);
    EXPECT_EQ(box->mRect.right, 300);
    EXPECT_EQ(box->Height(), 2 * lineHeight);
    mList->MoveBy(50, -20);
    gUIManager->DrawScreens();
    EXPECT_EQ(box->mRect.left, 150);
    EXPECT_EQ(box->mRect.top, 280);
    // Without the list the box keeps its place along the bottom of the screen.
    mList->SetName("ELSEWHERE");
    gUIManager->DrawScreens();
    EXPECT_EQ(box->mRect.top, 768 - 2 * lineHeight);
    EXPECT_EQ(box->mRect.right, 1024);
}

TEST_F(ChatLine, ChatKeysTypeAndSendInBothModes)
{
    gChatSendHook = RecordHook;
    gUIManager->SetChatInput(true);
    auto send = [](UINT message, WPARAM wParam)
    { return gUIManager->HandleMessage(nullptr, message, wParam, 0, true); };
    // Mode 0: always typing; Enter hands the text over and empties the box.
    EXPECT_TRUE(send(WM_CHAR, 'h'));
    EXPECT_TRUE(send(WM_CHAR, 'i'));
    EXPECT_TRUE(send(WM_KEYDOWN, VK_RETURN));
    EXPECT_EQ(gHooked, std::vector<std::u16string>{u"hi"});
    EXPECT_TRUE(gUIManager->mChatEditBox->mText.IsEmpty());
    // Mode 1: keys pass until Enter starts typing.
    gUIManager->mChatMode = 1;
    EXPECT_FALSE(send(WM_CHAR, 'x'));
    EXPECT_TRUE(send(WM_KEYDOWN, VK_RETURN));
    EXPECT_EQ(gUIManager->mChatTyping, 1);
    EXPECT_TRUE(send(WM_CHAR, 'y'));
    EXPECT_TRUE(send(WM_KEYDOWN, VK_RETURN));
    EXPECT_EQ(gHooked.back(), u"y");
    EXPECT_EQ(gUIManager->mChatTyping, 0);
    // Closed, the line takes nothing.
    gUIManager->SetChatInput(false);
    EXPECT_FALSE(send(WM_CHAR, 'z'));
    EXPECT_EQ(gUIManager->mChatMode, 0);
}
} // namespace
