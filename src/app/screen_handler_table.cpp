// The screen handler table, the options popup's handler and the map editor's area-name entry.
#include "app/screen_handler_table.h"

#include "app/campaign_editor.h"
#include "app/game.h"
#include "app/main_menu.h"
#include "app/options.h"
#include "campaign/campaign.h"
#include "frontend/armylist.h"
#include "frontend/campaign_map_view.h"
#include "frontend/front_end.h"
#include "kernel/sound.h"
#include "kernel/string_store.h"
#include "lobby/ui_lobby.h"
#include "platform/win32/crt.h"
#include "ui/ui_loader.h"
#include "ui/ui_manager.h"

#include <algorithm>

namespace
{
// Binds handler names to functions and turns clicks on the options popups into actions.
// RegisterScreenHandlers fills the reader's table; later an event arrives with the id of its
// source control, which OptionsHandler looks up and compares by name with the quit, save, load,
// new-army and volume controls. Values that change go into gOptions and from there through
// SyncOptionsScreen to the sound and the bars. Questions to the player are answered later, through
// callbacks that look at the game or the campaign again.
struct TScreenHandler
{
    const char* mName;
    TUIHandler mHandler;
};

// clang-format off
constexpr TScreenHandler SCREEN_HANDLERS[] = {
    {"MAINMENU", MainMenuHandler},
    {"LOADSAVE", LoadSaveHandler},
    {"EDITORHANDLER", EditorHandler},
    {"COMMONUI", CommonUIHandler},
    {"ARMYLISTHANDLER", ArmyListHandler},
    {"QUESTHANDLER", QuestHandler},
    {"CARDSCREENHANDLER", CardScreenHandler},
    {"LOBBYHANDLER", LobbyHandler},
    {"Options", OptionsHandler},
};
// clang-format on

constexpr const char* QUIT_BUTTONS[] = {"OptionsBattleQuit", "OptionsCardQuit", "OptionsALQuit",
                                        "OptionsCamQuit"};

bool Named(CUIObject* control, const char* name)
{
    return CUIObject::IsNamed(control, name);
}

void AskToLeave()
{
    // A confirmation that is still waiting keeps its callback; a second quit click does not
    // replace it.
    if (gUIManager->mConfirmCallback != nullptr)
    {
        return;
    }
    CWideString text;
    text.Set(gStringStore != nullptr ? gStringStore->GetString("IDS_EXIT_CONFIRM") : u"");
    gUIManager->Confirm(&text, QuitConfirmCallback, CONFIRM_OK_AND_CANCEL);
}

void HidePopupLevels()
{
    // Both ends count, so levels 11 to 15 are visited, and a level without a screen is skipped.
    for (s32 level = OPTIONS_FIRST_POPUP_LEVEL; level <= OPTIONS_LAST_POPUP_LEVEL; ++level)
    {
        if (const TUIScreen* screen = gUIManager->mLevels[level].screen)
        {
            gUIManager->HideScreenById(static_cast<s32>(screen->root->mId));
        }
    }
}

// The save and load buttons of the popups; false for any other control.
bool RunSaveOrLoad(CUIObject* source)
{
    // The army list's popup serves both kinds of game: in a skirmish its buttons save and load an
    // army, otherwise the campaign.
    const bool skirmish = gGame != nullptr && gGame->mSkirmish;
    const struct
    {
        const char* button;
        s32 mode;
        u32 flags;
    } buttons[] = {
        {"OptionsCamSave", LOAD_SAVE_CAMPAIGN, LOAD_SAVE_FLAG_SAVE},
        {"OptionsCamLoad", LOAD_SAVE_CAMPAIGN, LOAD_SAVE_FLAG_LOAD},
        {"OptionsALSave", skirmish ? LOAD_SAVE_ARMY_SAVE : LOAD_SAVE_CAMPAIGN, LOAD_SAVE_FLAG_SAVE},
        {"OptionsALLoad", skirmish ? LOAD_SAVE_ARMY_SAVE : LOAD_SAVE_CAMPAIGN, LOAD_SAVE_FLAG_LOAD},
    };
    for (const auto& button : buttons)
    {
        if (Named(source, button.button))
        {
            // The popups close before the load/save screen opens, and they close even when there
            // is no game to open it.
            HidePopupLevels();
            if (gGame != nullptr)
            {
                gGame->ShowLoadSave(button.mode, button.flags);
            }
            return true;
        }
    }
    return false;
}

// The volume and battle-speed controls: the new values from the current ones, each stored and
// pushed out only when it changed.
void RunVolumes(CUIObject* source, s32 value)
{
    if (gOptions == nullptr)
    {
        return;
    }
    // The sound manager's volumes are the starting point when it exists; the stored options stand
    // in without it.
    s32 sfx = gSound != nullptr ? gSound->mSfxVolume : gOptions->Get(eOptionSFX);
    s32 music = gSound != nullptr ? gSound->mMusicVolume : gOptions->Get(eOptionMusic);
    const s32 oldSfx = sfx;
    const s32 oldMusic = music;
    s32 speed = gOptions->Get(eOptionBattleSpeed);
    // A row either adds its step or replaces the value from the bar. A bar at 50 gives 50 x 127 /
    // 100 = 63 for a volume and 50 x 10 / 100 = 5 for the speed.
    const struct
    {
        const char* control;
        s32* target;
        s32 step;
        s32 barScale; // the bar's position times this / 100 replaces the value; 0: a step
    } changes[] = {
        {"OptionsSFXDown", &sfx, -OPTIONS_VOLUME_STEP, 0},
        {"OptionsSFXUp", &sfx, OPTIONS_VOLUME_STEP, 0},
        {"OptionsMusicDown", &music, -OPTIONS_VOLUME_STEP, 0},
        {"OptionsMusicUp", &music, OPTIONS_VOLUME_STEP, 0},
        {OPTIONS_SFX_BAR, &sfx, 0, OPTIONS_MAX_VOLUME},
        {OPTIONS_MUSIC_BAR, &music, 0, OPTIONS_MAX_VOLUME},
        {OPTIONS_SPEED_BAR, &speed, 0, OPTIONS_MAX_BATTLE_SPEED},
        {"OptionsBSDown", &speed, -1, 0},
        {"OptionsBSUp", &speed, 1, 0},
    };
    for (const auto& change : changes)
    {
        if (Named(source, change.control))
        {
            *change.target = change.barScale != 0 ? value * change.barScale / OPTIONS_BAR_MAX
                                                  : *change.target + change.step;
        }
    }
    if (Named(source, OPTIONS_SHOW_EFFECTS))
    {
        // Flipped between 0 and 1; the sync then loads the matching button picture.
        gOptions->Set(eOptionHideFeedback, gOptions->Get(eOptionHideFeedback) != 0 ? 0 : 1);
        SyncOptionsScreen();
    }
    // Clamped before the comparison below: Up at 127 gives 131, which returns to 127, counts as
    // unchanged and pushes nothing.
    sfx = std::clamp(sfx, 0, OPTIONS_MAX_VOLUME);
    music = std::clamp(music, 0, OPTIONS_MAX_VOLUME);
    if (sfx != oldSfx)
    {
        gOptions->Set(eOptionSFX, sfx);
        SyncOptionsScreen();
    }
    if (music != oldMusic)
    {
        gOptions->Set(eOptionMusic, music);
        SyncOptionsScreen();
    }
    if (speed != gOptions->Get(eOptionBattleSpeed))
    {
        // The speed is stored as computed and clamped by the sync: Up at 10 stores 11, and
        // SyncOptionsScreen writes 10 back before it indexes the table.
        gOptions->Set(eOptionBattleSpeed, speed);
        SyncOptionsScreen();
    }
}
} // namespace

void RegisterScreenHandlers()
{
    for (const TScreenHandler& entry : SCREEN_HANDLERS)
    {
        if (FindUIHandler(entry.mName) == nullptr)
        {
            RegisterUIHandler(entry.mName, entry.mHandler);
        }
    }
    RegisterGameViewMaker();
    InstallCampaignMapHooks();
}

bool OptionsHandler(TUIEvent* event)
{
    CUIObject* source = gUIManager->FindObjectById(event->mSource);
    if (source == nullptr)
    {
        return false;
    }
    // The loop does not return after asking. A quit button matches none of the names tested later,
    // so the rest of the handler leaves everything as it is.
    for (const char* quit : QUIT_BUTTONS)
    {
        if (Named(source, quit))
        {
            AskToLeave();
        }
    }
    if (RunSaveOrLoad(source))
    {
        return false;
    }
    if (Named(source, "OptionsALNew") && gGame != nullptr)
    {
        // The search for a side starts from no selection, and NextSkirmishSide receives the field
        // itself to fill in. Side and mode are set before the screen that uses them is shown.
        gGame->mNewArmySide = NONE_SELECTED;
        gGame->mLoadSaveMode = LOAD_SAVE_ARMY_SAVE;
        gGame->NextSkirmishSide(NEW_ARMY_SIDE_PREFIX, &gGame->mNewArmySide);
        gUIManager->ShowScreen(NEW_ARMY_SCREEN);
    }
    RunVolumes(source, event->mValue);
    return false;
}

bool NewAreaNameCallback(bool ok, CWideString* text)
{
    if (!ok)
    {
        return true;
    }
    // Without a campaign the name counts as refused, so the entry stays open just as for a name
    // the campaign turns down.
    if (gCampaign == nullptr || !gCampaign->AddAreaName(text->GetText()))
    {
        return false;
    }
    // Refilled after the name was accepted, so that the list includes it.
    FillAreaNameList();
    return true;
}

bool EditorHandler(TUIEvent* event)
{
    CUIObject* source = gUIManager->FindObjectById(event->mSource);
    if (source != nullptr && Named(source, "EDITORNEWAREA"))
    {
        CWideString prompt;
        prompt.Set(u"New Area Name");
        CWideString empty;
        // The entry starts with an empty text, and its answer goes to NewAreaNameCallback.
        gUIManager->GetString(&prompt, &empty, NewAreaNameCallback);
    }
    return false;
}

void QuitConfirmCallback(bool ok)
{
    // The game is tested when the answer comes, since it may have gone since the question was
    // asked.
    if (ok && gGame != nullptr)
    {
        gGame->ReturnToMainMenu();
    }
}
