// The bundled screens as a pad player meets them: every button that Escape presses is pressed by a
// pad button too, so a screen that a keyboard player can back out of is never a dead end with
// the pad. The few buttons left without one are named below with the reason.
#include "app/main_menu.h"
#include "platform/win32/messages.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct TPadException
{
    const char* button;
    const char* reason;
};

// The army list's B stays free for its squad wheels (a wheel's second press); Done leaves the
// list with A on its selection or with Escape.
constexpr TPadException PAD_EXCEPTIONS[] = {
    {"ARMYLISTQUESTBUTTON", "B is kept for the army list's wheels"},
};

bool IsException(const CUIObject* control)
{
    for (const TPadException& exception : PAD_EXCEPTIONS)
    {
        if (CUIObject::IsNamed(control, exception.button))
        {
            return true;
        }
    }
    return false;
}

bool HasPadButton(const CUIObject* control)
{
    return control->mGamepadButton >= 0 || control->mGamepadButton2 >= 0;
}

void CollectEscapeButtons(CUIObject* control, std::vector<CUIObject*>* found)
{
    for (; control != nullptr; control = control->mNextSibling)
    {
        const bool escape = control->mHotkey == VK_ESCAPE || control->mHotkey2 == VK_ESCAPE;
        if (control->mType == eUITypeButton && escape)
        {
            found->push_back(control);
        }
        CollectEscapeButtons(control->mFirstChild, found);
    }
}

TEST(BundledPadButtons, EveryButtonThatEscapePressesHasAPadButton)
{
    test::UIWorld world(test::eUIDevice::eNull, VANDRE_DATA_FOLDER);
    RegisterMainMenuHandlers();
    TUILoadContext context{};
    LoadUI(&context, UI_FOLDER);

    std::vector<CUIObject*> buttons;
    for (TUIScreen* screen = gUIManager->mScreens; screen != nullptr; screen = screen->next)
    {
        CollectEscapeButtons(screen->root, &buttons);
    }
    // The back buttons of the difficulty dialog, the lobby, its campaigns and its login, the
    // campaign list and the options screens among them: the data set has a couple of dozen.
    EXPECT_GT(buttons.size(), 20u);
    std::vector<std::string> exceptionsSeen;
    for (const CUIObject* button : buttons)
    {
        if (IsException(button))
        {
            exceptionsSeen.push_back(button->mName);
            continue;
        }
        EXPECT_TRUE(HasPadButton(button)) << button->mName << " is pressed by Escape only";
    }
    // An exception names a button that is still there and still bound to Escape only.
    EXPECT_EQ(exceptionsSeen.size(), std::size(PAD_EXCEPTIONS));
    for (const TPadException& exception : PAD_EXCEPTIONS)
    {
        const CUIObject* button = gUIManager->FindObject(exception.button);
        ASSERT_NE(button, nullptr) << exception.button;
        EXPECT_FALSE(HasPadButton(button)) << exception.button << ": " << exception.reason;
    }
}
} // namespace
