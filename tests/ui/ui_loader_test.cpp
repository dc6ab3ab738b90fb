// The UI definition files: a file with every common key read into its tree and screen, ids in
// load order, parents, commands, handlers, tooltips and hotkeys; the start screen; and every
// refusal.
#include "kernel/parser_file.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// The setup holds its texture and text by pointer, so both are copied into objects of their own.
// After the load only these copies and the plain numbers of gLastSetup are read, never its
// pointers.
TUIControlSetup gLastSetup;
CWideString gLastText;
std::string gLastTexture;

// LoadUI calls this for the popups' buttons too, and those files are read after title.txt, so
// without the name check a popup button would overwrite the record. The name arrives in capitals
// although the file spells it [Play], which is why an exact strcmp is enough.
CUIObject* MakeRecordedButton(TUIControlSetup& setup)
{
    if (strcmp(setup.name, "PLAY") != 0)
    {
        return new CUIObject(setup.id, setup.parent); // the popups' buttons
    }
    gLastSetup = setup;
    gLastTexture = setup.texture != nullptr ? setup.texture : "";
    gLastText.Clear();
    if (setup.text != nullptr)
    {
        gLastText.Assign(*setup.text);
    }
    bool first = false;
    // A maker can read keys of its own through the file and chunk in the setup. The setup comes by
    // reference, so the flag written here reaches the loader, and the test then expects this
    // control as the screen's firstPadControl. gLastSetup was copied earlier and does not carry
    // the flag.
    setup.file->GetBool(setup.chunk, "FIRSTPADCONTROL", &first);
    setup.firstPadControl = first;
    return new CUIObject(setup.id, setup.parent);
}

// Registered as COMMONUI, the name that Title and three of the popups give in their HANDLER lines.
// The test checks that it gets attached, not what it returns.
bool CountingHandler(TUIEvent*)
{
    return true;
}

// Case is mixed on purpose to exercise name matching, and flags come in three forms: "1", "true"
// and the bare key. Panel has no PARENT and so hangs under the first chunk. Its PRESS names play
// before [Play] is defined, so command targets must be looked up later than the line that names
// them, whereas a PARENT has to be defined already.
const char* const EVERY_KEY_FILE = "[Title]\n"
                                   "TYPE OBJECT\n"
                                   "LEVEL 2\n"
                                   "MODAL 1\n"
                                   "DPAD true\n"
                                   "STARTSCREEN\n"
                                   "HANDLER commonui\n"
                                   "[Panel]\n"
                                   "TYPE object\n"
                                   "DRAGGABLE 12\n"
                                   "HIDEWITHGAMEPAD\n"
                                   "SFXFOCUS 7\n"
                                   "TOOLTIP IDS_HINT\n"
                                   "COMMAND enable TITLE\n"
                                   "COMMAND PRESS play clear\n"
                                   "HOTKEY escape\n"
                                   "HOTKEY2 q\n"
                                   "[Play]\n"
                                   "TYPE BUTTON\n"
                                   "PARENT PANEL\n"
                                   "X 100\n"
                                   "Y 50\n"
                                   "WIDTH 200\n"
                                   "HEIGHT 40\n"
                                   "FILE button.tga\n"
                                   "STRING IDS_PLAY\n"
                                   "COLOUR ff8000ff\n"
                                   "FONT tooltipfont\n"
                                   "SFX 3\n"
                                   "RADIUS 2.5\n"
                                   "FIRSTPADCONTROL 1\n";
} // namespace

TEST(UILoader, EveryKeyOfAFileLandsInItsTree)
{
    test::UIWorld world;
    // The maker and the handler must be in place before LoadUI, which uses them while it builds
    // the tree.
    RegisterUIControlMaker(eUITypeButton, MakeRecordedButton);
    RegisterUIHandler("COMMONUI", CountingHandler);
    world.WriteUIFile("title.txt", EVERY_KEY_FILE);
    world.WritePopupFiles();
    TUILoadContext context{};
    LoadUI(&context, UI_FOLDER);
    // Done before the first ASSERT, which would leave the test early on a failure and keep this
    // test's maker registered for the tests that follow.
    RegisterUIControlMaker(eUITypeButton, nullptr);

    CUIObject* title = gUIManager->FindObject("TITLE");
    CUIObject* panel = gUIManager->FindObject("panel");
    CUIObject* play = gUIManager->FindObject("PLAY");
    ASSERT_NE(title, nullptr);
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(play, nullptr);
    EXPECT_STREQ(title->mName, "TITLE");
    EXPECT_EQ(title->mId, 1u);
    EXPECT_EQ(panel->mId, 2u);
    EXPECT_EQ(play->mId, 3u);
    EXPECT_EQ(context.mStartScreenId, 1);
    // Ids run on across files: 1 to 3 for title.txt, then 4 to 19 for the 16 popup controls, which
    // leaves 20 as the next one.
    EXPECT_EQ(context.mNextId, 4u + test::TEST_POPUP_CONTROLS);
    EXPECT_EQ(panel->mParent, title);
    EXPECT_EQ(play->mParent, panel);
    EXPECT_EQ(play->mType, eUITypeButton);

    TUIScreen* screen = gUIManager->FindScreenById(1);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->level, 2);
    EXPECT_EQ(screen->flags, UI_SCREEN_MODAL | UI_SCREEN_DPAD);
    EXPECT_EQ(screen->firstPadControl, play);
    EXPECT_TRUE(gUIManager->IsScreenShown("TITLE")); // the start screen
    EXPECT_EQ(title->mHandlers.NumElements(), 1u);

    EXPECT_EQ(panel->mDragStrip, 12);
    EXPECT_EQ(panel->mHideWithGamepad, 1);
    EXPECT_EQ(panel->mFocusSound, 7);
    // The world's data/text folder is empty, so the store answers with its "Missing string" text.
    // The id inside it shows that the right key was looked up.
    EXPECT_EQ(std::u16string(panel->mLines[0].GetText()), u"Missing string: IDS_HINT");
    ASSERT_NE(panel->mCommands, nullptr);
    EXPECT_EQ(panel->mCommands->type, eUICommandEnable);
    ASSERT_NE(panel->mCommands->next, nullptr);
    EXPECT_EQ(panel->mCommands->next->type, eUICommandPress);
    // The command word counts as a token: PRESS, play, clear.
    EXPECT_EQ(panel->mCommands->next->tokens->mTokenCount, 3u);
    EXPECT_EQ(panel->mRect.left, -1); // an OBJECT takes no rectangle
    EXPECT_EQ(panel->mHotkey, VK_ESCAPE);
    // Letter keys are stored as virtual key codes, which are the capital letters, so "q" becomes
    // 'Q'.
    EXPECT_EQ(panel->mHotkey2, 'Q');
    EXPECT_EQ(title->mHotkey, 0);

    EXPECT_EQ(gLastSetup.x, 100);
    EXPECT_EQ(gLastSetup.y, 50);
    EXPECT_EQ(gLastSetup.width, 200);
    EXPECT_EQ(gLastSetup.height, 40);
    EXPECT_EQ(gLastTexture, "button.tga");
    EXPECT_EQ(std::u16string(gLastText.GetText()), u"Missing string: IDS_PLAY");
    EXPECT_EQ(gLastSetup.colour, 0xff8000ffu);
    // Fonts are numbered by their place in the font table: SMALL is 0, TOOLTIPFONT 1, LIST 2.
    EXPECT_EQ(gLastSetup.font, 1);
    EXPECT_EQ(gLastSetup.pressSound, 3);
    EXPECT_FLOAT_EQ(gLastSetup.radius, 2.5f);
}

TEST(UILoader, AFileWithoutAStartScreenShowsNothingAndLaterChunksHangUnderTheRoot)
{
    test::UIWorld world;
    world.WriteUIFile("a.txt", "[A]\nTYPE OBJECT\nLEVEL 0\nMODAL yes\n[B]\nTYPE OBJECT\n");
    world.WritePopupFiles();
    TUILoadContext context{};
    LoadUI(&context, UI_FOLDER);
    // The context starts zeroed, so -1 is a value the load itself wrote for "no start screen".
    EXPECT_EQ(context.mStartScreenId, -1);
    EXPECT_EQ(gUIManager->TopLevel(), -1);
    EXPECT_EQ(gUIManager->FindObject("B")->mParent, gUIManager->FindObject("A"));
    EXPECT_EQ(gUIManager->FindScreenById(1)->flags, 0u); // "yes" is not true
}

namespace
{
// One refusal: one or two UI files, the second null where a single file shows the fault, and a
// piece of the message expected on exit.
struct TFaultCase
{
    const char* files[2];
    const char* message;
};

void ExpectFatal(const TFaultCase& c)
{
    // EXPECT_DEATH runs the block in a child process, so the world is built inside it and each
    // case starts afresh. No popup files are written, so the message is what tells the expected
    // refusal from another fatal exit. It goes through LiteralRegex because EXPECT_DEATH takes a
    // pattern and the messages contain dots.
    EXPECT_DEATH(
        {
            test::UIWorld world;
            world.WriteUIFile("first.txt", c.files[0]);
            if (c.files[1] != nullptr)
            {
                world.WriteUIFile("second.txt", c.files[1]);
            }
            TUILoadContext context{};
            LoadUI(&context, UI_FOLDER);
        },
        test::LiteralRegex(c.message))
        << c.message;
}

// Order matters: the two tests below take the first and second half, with names, types, parents
// and start screens first, then keys and commands. WIDGET fails as an unknown type name, while
// IMEEDITBOX is recognised as type 3 and refused later with another message. A bare X is fatal
// even on an OBJECT, which takes no rectangle.
const TFaultCase FAULT_CASES[] = {
    {{"[A]\nTYPE OBJECT\nLEVEL 0\n[a]\nTYPE OBJECT\n", nullptr},
     "Found a duplicated name A in file data\\ui\\"},
    {{"[A]\nTYPE OBJECT\nLEVEL 0\n", "[a]\nTYPE OBJECT\nLEVEL 1\n"}, "Found a duplicated name A"},
    {{"[A]\nLEVEL 0\n", nullptr}, "Missing TYPE specifier for control A in file"},
    {{"[A]\nTYPE WIDGET\nLEVEL 0\n", nullptr}, "Invalid type WIDGET in object A in file"},
    {{"[A]\nTYPE MAX_TYPE\nLEVEL 0\n", nullptr}, "Invalid type MAX_TYPE in object A"},
    {{"[A]\nTYPE OBJECT\nPARENT B\nLEVEL 0\n", nullptr}, "Cannot define parent for root object A"},
    {{"[A]\nTYPE OBJECT\nLEVEL 0\n[B]\nTYPE OBJECT\nPARENT C\n[C]\nTYPE OBJECT\n", nullptr},
     "Failed to find parent C in object B in file"},
    {{"[A]\nTYPE OBJECT\nLEVEL 0\nSTARTSCREEN\n", "[B]\nTYPE OBJECT\nLEVEL 0\nSTARTSCREEN\n"},
     "Found more than one STARTSCREEN tag in the UI files..."},
    {{"[A]\nTYPE OBJECT\nLEVEL 0\n[B]\nTYPE OBJECT\nSTARTSCREEN\n", nullptr},
     "Invalid STARTSCREEN object B in file"},
    {{"[A]\nTYPE IMEEDITBOX\nLEVEL 0\n", nullptr}, "Bad UI type: 3.  A in file"},
    {{"[A]\nTYPE OBJECT\nLEVEL 0\nCOMMAND\n", nullptr},
     "Command line with no commands in control A in file"},
    {{"[A]\nTYPE OBJECT\nLEVEL 0\nCOMMAND JUMP A\n", nullptr},
     "Unknown command JUMP in control A in file"},
    {{"[A]\nTYPE OBJECT\n", nullptr}, "Screen parent missing LEVEL.  A in file"},
    {{"[A]\nTYPE OBJECT\nLEVEL 16\n", nullptr}, "Screen LEVEL 16 is outside 0 to 15.  A in file"},
    {{"[A]\nTYPE OBJECT\nLEVEL 0\nX\n", nullptr}, "Empty string trying to find value: X"},
    {{"[A]\nTYPE OBJECT\nLEVEL 0\nCOLOUR\n", nullptr},
     "Empty string trying to find hex value: COLOUR"},
    {{"[A]\nTYPE OBJECT\nLEVEL 0\nRADIUS\n", nullptr}, "Empty string trying to find float: RADIUS"},
    {{"[A]\nTYPE OBJECT\nLEVEL 0\nCOMMAND PRESS NOBODY\n", nullptr},
     "Cannot find UI object NOBODY in A"},
    {{"[A]\nTYPE OBJECT\nLEVEL 0\nCOMMAND PRESS\n", nullptr}, "UIError in A"},
    {{"[A]\nTYPE OBJECT\nLEVEL 0\nHOTKEY ENTERKEY\n", nullptr},
     "Unknown key ENTERKEY in control A in file"},
};
constexpr size_t FAULT_COUNT = sizeof(FAULT_CASES) / sizeof(FAULT_CASES[0]);
} // namespace

// Split in two so that neither half runs long.
TEST(UILoaderDeathTest, FaultsOfNamesTypesAndParentsAreFatal)
{
    // With 20 cases this runs indexes 0 to 9 and the other test 10 to 19. An odd count puts the
    // extra case in the second half, so none is skipped or run twice.
    for (size_t i = 0; i < FAULT_COUNT / 2; ++i)
    {
        ExpectFatal(FAULT_CASES[i]);
    }
}

// GoogleTest runs suites whose names end in DeathTest before the others, so keep the suffix.
TEST(UILoaderDeathTest, FaultsOfKeysAndCommandsAreFatal)
{
    for (size_t i = FAULT_COUNT / 2; i < FAULT_COUNT; ++i)
    {
        ExpectFatal(FAULT_CASES[i]);
    }
}
