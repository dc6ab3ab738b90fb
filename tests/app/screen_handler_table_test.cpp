// The screen handler table's lookup and the options popup's volumes, battle speed and feedback
// switch on a small popup of the options' controls.
#include "app/options.h"
#include "app/screen_handler_table.h"
#include "kernel/sound.h"
#include "kernel/tweak.h"
#include "ui/ui_loader.h"
#include "ui/ui_manager.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Sends events straight to OptionsHandler, as if the player had used a control, and reads the
// outcome from COptions and the sound manager; handler lookup by name is checked separately. The
// fixture builds a popup from this list of names, registers the handlers, and then loads the UI
// whose popup names one of them. The handler works on globals, so gSound and gOptions are set
// before any event is sent.
const char* const OPTIONS_CONTROLS[] = {
    "OptionsSFXDown",  "OptionsSFXUp", "OptionsMusicDown", "OptionsMusicUp", "OptionsSFXBar",
    "OptionsMusicBar", "OptionsBSBar", "OptionsBSDown",    "OptionsBSUp",    "OptionsShowEffects"};

class ScreenHandlerTableTest : public ::testing::Test
{
protected:
    ScreenHandlerTableTest()
    {
        gTweaks[eTweakNoSound] = 1;
        mWorld.WritePopupFiles();
        std::string file = "[OPTIONSPOPUP]\nTYPE OBJECT\nLEVEL 11\nHANDLER Options\n";
        for (const char* name : OPTIONS_CONTROLS)
        {
            // The bars are plain buttons here too, since Use puts the bar position into the event
            // itself.
            file += std::string("[") + name + "]\nTYPE BUTTON\nX 10\nY 10\nWIDTH 20\nHEIGHT 20\n";
        }
        mWorld.WriteUIFile("options.txt", file);
        RegisterScreenHandlers();
        TUILoadContext context{};
        LoadUI(&context, UI_FOLDER);
        gSound = new CSound();
        gOptions = &mOptions;
    }
    ~ScreenHandlerTableTest() override
    {
        // gOptions points at a member of the fixture, so it is only cleared, while gSound was
        // allocated and is deleted.
        gOptions = nullptr;
        delete gSound;
        gSound = nullptr;
    }
    // The player uses the options control, with a bar position for the bars.
    void Use(const char* name, s32 value = 0)
    {
        CUIObject* control = gUIManager->FindObject(name);
        // A failed assertion leaves only this helper; the calling test carries on with its own
        // checks.
        ASSERT_NE(control, nullptr) << name;
        TUIEvent event{control->mId, 0, value};
        EXPECT_FALSE(OptionsHandler(&event));
    }

    test::UIWorld mWorld{test::eUIDevice::eNull};
    COptions mOptions;
};

TEST_F(ScreenHandlerTableTest, ALookupIgnoresCaseAndAnUnknownNameFindsNothing)
{
    EXPECT_EQ(FindUIHandler("mainmenu"), FindUIHandler("MAINMENU"));
    // Two failed lookups would also compare equal above, so this shows that a handler was really
    // found.
    EXPECT_NE(FindUIHandler("mainmenu"), nullptr);
    EXPECT_EQ(FindUIHandler("OPTIONS"), &OptionsHandler);
    EXPECT_EQ(FindUIHandler("editorhandler"), &EditorHandler);
    EXPECT_NE(FindUIHandler("LoadSave"), nullptr);
    EXPECT_NE(FindUIHandler("ArmyListHandler"), nullptr);
    EXPECT_EQ(FindUIHandler("NOSUCHHANDLER"), nullptr);
}

TEST_F(ScreenHandlerTableTest, TheVolumesAndTheBattleSpeedMoveWithinTheirRanges)
{
    // The buttons move a volume by 4, so 60 becomes 56, while 125 stops at 127 and 2 stops at 0.
    // Bar positions are percentages and round down: 50 * 127 / 100 is 63.5 and gives 63, and 55
    // gives battle speed 5.
    const struct
    {
        const char* control;
        s32 value;
        eOption option;
        s32 before;
        s32 after;
    } cases[] = {
        {"OptionsSFXUp", 0, eOptionSFX, 125, 127},
        {"OptionsSFXDown", 0, eOptionSFX, 2, 0},
        {"OptionsSFXDown", 0, eOptionSFX, 60, 56},
        {"OptionsMusicUp", 0, eOptionMusic, 100, 104},
        {"OptionsMusicBar", 50, eOptionMusic, 0, 63},
        {"OptionsSFXBar", 100, eOptionSFX, 0, 127},
        {"OptionsBSBar", 55, eOptionBattleSpeed, 0, 5},
        {"OptionsBSDown", 0, eOptionBattleSpeed, 0, 0},
        // Stored as 11, then brought back to 10 by the options' sync.
        {"OptionsBSUp", 0, eOptionBattleSpeed, 10, 10},
        {"OptionsBSUp", 0, eOptionBattleSpeed, 4, 5},
    };
    for (const auto& c : cases)
    {
        mOptions.Set(c.option, c.before);
        SyncOptionsScreen();
        Use(c.control, c.value);
        EXPECT_EQ(mOptions.Get(c.option), c.after) << c.control << " from " << c.before;
    }
    // The music bar case is the last to change the music volume, so its 63 must survive the later
    // cases; a music case added after it would change this number.
    EXPECT_EQ(gSound->mMusicVolume, 63) << "the sound manager has the stored volume";
}

TEST_F(ScreenHandlerTableTest, ShowingEffectsTwiceLeavesTheFeedbackSwitchAsItWas)
{
    // Starting from both states shows that the control flips the value, 0 to 1 to 0 and 1 to 0 to
    // 1, and does not just set it.
    for (s32 start : {0, 1})
    {
        mOptions.Set(eOptionHideFeedback, start);
        Use("OptionsShowEffects");
        EXPECT_EQ(mOptions.Get(eOptionHideFeedback), 1 - start);
        Use("OptionsShowEffects");
        EXPECT_EQ(mOptions.Get(eOptionHideFeedback), start);
    }
}
} // namespace
