// Fuzzes the chat-message reader: each input is a message received from the peer, offered to
// the chat line, which shows a chat message in the chat list (word-wrapped); the list is
// emptied after every input.
#include "ui/chat_line.h"
#include "ui/ui_list_box.h"
#include "ui_fuzz_world.h"

namespace
{
CUIListBox* gList = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    MakeUIFuzzWorld();
    CUIObject* root = new CUIObject(1, nullptr);
    const RECT rect{100, 100, 300, 300};
    gList = new CUIListBox(root, 2, &rect, &rect, "frame.tga", "controls.tga", "select.tga");
    gList->SetName(CHAT_LIST_NAME);
    gUIManager->AddScreen(root, 0, 0);
    gUIManager->ShowScreenById(1, true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const s32 length = size > size_t(CHAT_MESSAGE_MAX_SIZE) ? CHAT_MESSAGE_MAX_SIZE : s32(size);
    RunFuzzBody([&]() { AddChatLine(gUIManager, data, length); });
    gList->Clear();
    return 0;
}
