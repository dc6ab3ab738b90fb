// The game object's campaign selection and start: the campaign wheel of the main menu (single
// player and skirmish campaigns) and of the lobby (two-player campaigns), the difficulty dialog,
// the start sequence every campaign runs (its music, map, cards, starting army and texts), the
// continuation of a saved campaign and the end of a campaign when its last quest is done.
//
// Campaign folders come from outside: a folder the campaign map refuses, or whose starting army
// cannot be read, does not start; the player is told why and is back on the campaign wheel.
#include "app/game.h"

#include "app/options.h"
#include "battleview/battle_display.h"
#include "campaign/campaign.h"
#include "campaign/campaign_save.h"
#include "campaign/quest_manager.h"
#include "engine/texture_movie.h"
#include "frontend/campaign_map_view.h"
#include "frontend/squad_display.h"
#include "gamedata/side_data.h"
#include "kernel/file_list.h"
#include "kernel/parser_file.h"
#include "kernel/report.h"
#include "kernel/sound.h"
#include "kernel/string_store.h"
#include "lobby/ui_lobby.h"
#include "platform/win32/crt.h"
#include "platform/win32/files.h"
#include "ui/ui_button.h"
#include "ui/ui_manager.h"
#include "ui/ui_movie_display.h"
#include "ui/ui_wheel.h"

#include <cstdio>
#include <cstring>

namespace
{
constexpr const char* CAMPAIGNS_SCREEN = "CAMPAIGNS";
constexpr const char* CAMPAIGN_WHEEL = "CampaignWheel";
constexpr const char* LOBBY_CAMPAIGN_WHEEL = "LobbyCampaignWheel";
constexpr const char* LOBBY_CAMPAIGN_DESCRIPTION = "LOBBYCAMPAIGNDESC";
constexpr const char* CAMPAIGN_PLAY = "CAMPAIGNPLAY";
constexpr const char* CAMPAIGN_EXIT = "CAMPAIGNEXIT";
constexpr const char* CAMPAIGN_MOVIE = "CAMPAIGNDISPLAY";
constexpr const char* CAMPAIGN_DESCRIPTION = "CAMPAIGNDESC";
constexpr const char* CAMPAIGN_TEXT = "IDS_CAMPAIGN_TEXT";
constexpr const char* DIFFICULTY_SCREEN = "Difficulty";
constexpr const char* DIFFICULTY_HEAL = "DiffHeal";
constexpr const char* HEALING_STRING = "IDS_HEALING";
constexpr const char* NO_HEALING_STRING = "IDS_NOHEALING";
constexpr const char* HEALING_PICTURE = "HEALING_BUTTON.TGA";
constexpr const char* NO_HEALING_PICTURE = "NO_HEALING_BUTTON.TGA";
constexpr const char* ARMY_LIST_DISPLAY = "ARMYLISTSQUAD";
constexpr const char* END_MOVIE_CONTROL = "EndCampaign";
constexpr const char* END_WON_SCREEN = "EndCampaignWon";
constexpr const char* END_LOST_SCREEN = "EndCampaignLost";
constexpr u32 CAMPAIGN_TEXT_SET = 1;
constexpr s32 CAMPAIGNS_BIT_TUTORIAL_DONE = 1;
constexpr char ALWAYS_PLAYABLE = '@';
constexpr char SKIRMISH_CAMPAIGN = '$';
constexpr char TWO_PLAYER_CAMPAIGN = '#';
constexpr s32 END_SIDE_0_WON = 1;
constexpr s32 END_SIDE_1_WON = 2;

// The difficulty buttons and the difficulty each stands for.
struct TDifficultyButton
{
    const char* mName;
    s32 mDifficulty;
};
constexpr TDifficultyButton DIFFICULTY_BUTTONS[] = {{"DiffEasy", eDifficultyEasy},
                                                    {"DiffNormal", eDifficultyNormal},
                                                    {"DiffHard", eDifficultyHard},
                                                    {"DiffInsane", eDifficultyInsane}};

bool CampaignWheelHandler(TUIEvent* event)
{
    return gGame != nullptr && gGame->HandleCampaignWheelEvent(event);
}

bool Named(const CUIObject* control, const char* name)
{
    return CUIObject::IsNamed(control, name);
}

// Whether a folder of that name is offered in the mode.
bool ListedInMode(const char* folder, bool skirmish, bool twoPlayer)
{
    const char kind = folder[0];
    if (skirmish)
    {
        return kind == (twoPlayer ? TWO_PLAYER_CAMPAIGN : SKIRMISH_CAMPAIGN);
    }
    return !twoPlayer && kind != SKIRMISH_CAMPAIGN && kind != TWO_PLAYER_CAMPAIGN;
}

// A campaign folder's file into a MAX_PATH buffer; false when the name does not fit.
bool CampaignFile(char* path, const char* folder, const char* file)
{
    const int length = snprintf(path, MAX_PATH, "%s%s\\%s", CAMPAIGNS_FOLDER, folder, file);
    return length >= 0 && length < MAX_PATH;
}

bool FileExists(const char* path)
{
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

CWideString StringOf(const char* tag)
{
    CWideString text;
    text.Set(gStringStore != nullptr ? gStringStore->GetString(tag) : u"");
    return text;
}

void SetText(const char* name, const CWideString& text)
{
    gUIManager->SetTextByName(name, &text);
}

// The army list's 3D view gets its stage, lit with bloom.
void SetUpArmyListStage()
{
    CUIObject* display = gUIManager->FindObject(ARMY_LIST_DISPLAY);
    if (display != nullptr && display->mType == eUITypeSquadDisplay)
    {
        CUISquadDisplay* squadDisplay = static_cast<CUISquadDisplay*>(display);
        squadDisplay->LoadStage(ARMY_LIST_STAGE);
        squadDisplay->mBloom = 1;
    }
}

// The music list of the front end, then the campaign's own; a changed first track starts at once.
void LoadCampaignMusic(const char* folder)
{
    if (gSound == nullptr)
    {
        return;
    }
    char first[MUSIC_NAME_SIZE];
    memcpy(first, gSound->mMusicNames[0], sizeof(first));
    gSound->LoadMusic(FRONT_END_MUSIC_LIST);
    char path[MAX_PATH];
    if (CampaignFile(path, folder, "MUSIC.TXT") && FileExists(path))
    {
        gSound->LoadMusic(path);
    }
    if (strncmp(first, gSound->mMusicNames[0], sizeof(first)) != 0)
    {
        gSound->StopMusic();
        gSound->PlayMusicNow(FIRST_MUSIC_TRACK);
    }
}

// The game object whose save is being read: the save's start hook reaches it through this, as
// the first save is read while the game object is still being made and gGame does not name it.
CGame* sLoadingGame = nullptr;

bool StartSavedCampaign(const char* folder)
{
    return sLoadingGame != nullptr && sLoadingGame->StartCampaign(folder, false, false);
}
} // namespace

bool CampaignsUnlocked()
{
    return gOptions != nullptr &&
           (gOptions->Get(eOptionCampaigns) & CAMPAIGNS_BIT_TUTORIAL_DONE) != 0;
}

void CGame::FillCampaignWheel(bool skirmish, bool twoPlayer, bool localSide0)
{
    mSkirmish = skirmish ? 1 : 0;
    mTwoPlayer = twoPlayer ? 1 : 0;
    mLocalSide0 = localSide0 ? 1 : 0;
    if (!twoPlayer)
    {
        gUIManager->ClearLevels(0);
        gUIManager->ShowScreen(CAMPAIGNS_SCREEN);
    }
    CUIObject* control = gUIManager->FindObject(twoPlayer ? LOBBY_CAMPAIGN_WHEEL : CAMPAIGN_WHEEL);
    // The log shows the condition's source text; tools match it.
    // clang-format off
    VASSERT(control && control->mType == eUITypeWheel && "Missing campaign wheel");
    // clang-format on
    mCampaignWheel = static_cast<CUIWheel*>(control);
    mCampaignWheel->RemoveHandler(CampaignWheelHandler);
    mCampaignWheel->mPressesKeepSelection = localSide0 ? 0 : 1;
    mCampaignWheel->Open(false);
    mCampaignWheel->mGamepadPress = 0;
    mCampaignWheel->mGamepadPress2 = 0;
    mCampaigns.mArrayCount = 0;
    ListCampaignFolders();
    mCampaignWheel->AddHandler(CampaignWheelHandler);
    if (mCampaignWheel->mItems.NumElements() > 0)
    {
        mCampaignWheel->Select(0);
    }
    if (twoPlayer)
    {
        DisableCampaignWheel();
    }
}

void CGame::ListCampaignFolders()
{
    char pattern[MAX_PATH];
    snprintf(pattern, sizeof(pattern), "%s*.*", CAMPAIGNS_FOLDER);
    KernelArray<WIN32_FIND_DATAA>* found = GetFileList(pattern, false);
    const bool unlocked = CampaignsUnlocked();
    for (u32 i = 0; i < found->NumElements(); ++i)
    {
        const WIN32_FIND_DATAA& entry = (*found)[i];
        char icon[MAX_PATH];
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || entry.cFileName[0] == '.' ||
            !ListedInMode(entry.cFileName, mSkirmish, mTwoPlayer) ||
            strlen(entry.cFileName) >= CAMPAIGN_FOLDER_SIZE ||
            !CampaignFile(icon, entry.cFileName, "ICON.TGA"))
        {
            continue;
        }
        CCampaignEntry campaign{};
        snprintf(campaign.mFolder, sizeof(campaign.mFolder), "%s", entry.cFileName);
        if (gStringStore != nullptr)
        {
            char folder[MAX_PATH];
            snprintf(folder, sizeof(folder), "%s%s", CAMPAIGNS_FOLDER, entry.cFileName);
            gStringStore->Unload(CAMPAIGN_TEXT_SET);
            gStringStore->LoadFolder(folder, CAMPAIGN_TEXT_SET);
        }
        campaign.mDescription = StringOf(CAMPAIGN_TEXT);
        const s32 item =
            mCampaignWheel->AddItem(&campaign.mDescription, icon, mCampaigns.NumElements());
        const bool pressable = unlocked || entry.cFileName[0] == ALWAYS_PLAYABLE;
        mCampaignWheel->mItems[u32(item)].button->SetEnabled(pressable, true);
        mCampaigns.Add(campaign);
    }
    delete found;
    if (gStringStore != nullptr)
    {
        gStringStore->Unload(CAMPAIGN_TEXT_SET);
    }
}

bool CGame::HandleCampaignWheelEvent(TUIEvent* event)
{
    // The log shows the condition's source text; tools match it.
    // clang-format off
    VASSERT(gUIManager->FindObject(CAMPAIGN_PLAY) && "Missing CAMPAIGNPLAY UI control");
    // clang-format on
    CUIObject* source = gUIManager->FindObjectById(event->mSource);
    if (source == nullptr || mCampaignWheel == nullptr)
    {
        return false;
    }
    if (Named(source, CAMPAIGN_PLAY))
    {
        PlayChosenCampaign();
        mCampaignWheel->RemoveHandler(CampaignWheelHandler);
        return true;
    }
    // clang-format off
    VASSERT(gUIManager->FindObject(CAMPAIGN_EXIT) && "Missing CAMPAIGNEXIT UI control");
    // clang-format on
    if (Named(source, CAMPAIGN_EXIT))
    {
        mCampaignWheel->RemoveHandler(CampaignWheelHandler);
        return true;
    }
    const TWheelItem* item = mCampaignWheel->FindItem(source->mId);
    if (item == nullptr || item->value >= mCampaigns.NumElements())
    {
        return false;
    }
    ShowCampaignChoice(mCampaigns[item->value]);
    return false;
}

// The wheel's selected campaign is chosen: its forced losses are read, and it starts at Easy
// without the dialog when it is always playable.
void CGame::PlayChosenCampaign()
{
    const s32 selected = mCampaignWheel->mSelected;
    if (selected < 0 || u32(selected) >= mCampaignWheel->mItems.NumElements() ||
        mCampaignWheel->mItems[u32(selected)].value >= mCampaigns.NumElements())
    {
        return;
    }
    mChosenCampaign = s32(mCampaignWheel->mItems[u32(selected)].value);
    mData->mDifficulty = eDifficultyNormal;
    mForcedLosses = 0;
    if (CUIGameView* view = FindGameView())
    {
        view->UnloadCampaign();
    }
    if (gCampaign != nullptr)
    {
        gCampaign->Free();
        delete gCampaign;
        gCampaign = nullptr;
    }
    const char* folder = mCampaigns[u32(mChosenCampaign)].mFolder;
    char path[MAX_PATH];
    if (CampaignFile(path, folder, "QUEST1.TXT"))
    {
        CParserFile quests(path, false, eParserOutsideFile);
        bool forced = false;
        if (quests.mOpened && quests.mGlobalChunk != nullptr &&
            quests.GetBool(quests.mGlobalChunk, "FORCELOSSES", &forced))
        {
            mForcedLosses = forced ? 1 : 0;
        }
    }
    mData->mLosses = mForcedLosses;
    if (folder[0] == ALWAYS_PLAYABLE)
    {
        mData->mDifficulty = eDifficultyEasy;
        StartChosenCampaign();
    }
    else
    {
        ShowDifficultyDialog();
    }
}

void CGame::ShowCampaignChoice(const CCampaignEntry& campaign)
{
    if (mTwoPlayer)
    {
        // The host's choice goes to the other player; a locked wheel (the joiner's) only shows.
        if (mCampaignWheel != nullptr && mCampaignWheel->mPressesKeepSelection == 0 &&
            gLobby != nullptr)
        {
            gLobby->SendCampaignChoice(campaign.mFolder);
        }
        CUIObject* description = gUIManager->FindObject(LOBBY_CAMPAIGN_DESCRIPTION);
        // clang-format off
        VASSERT(description && "Missing LOBBYCAMPAIGNDESC object");
        // clang-format on
        SetText(LOBBY_CAMPAIGN_DESCRIPTION, campaign.mDescription);
        return;
    }
    CUIObject* movie = gUIManager->FindObject(CAMPAIGN_MOVIE);
    // clang-format off
    VASSERT(movie && "Missing CAMPAIGNDISPLAY object");
    VASSERT(gUIManager->FindObject(CAMPAIGN_DESCRIPTION) && "Missing CAMPAIGNDESC object");
    // clang-format on
    char path[MAX_PATH];
    if (movie->mType == eUITypeMovieDisplay && CampaignFile(path, campaign.mFolder, "intro.avi"))
    {
        // The introduction runs round while the campaign is chosen.
        CUIMovieDisplay* display = static_cast<CUIMovieDisplay*>(movie);
        display->mMovie->mLoop = 1;
        display->Play(path, nullptr);
    }
    SetText(CAMPAIGN_DESCRIPTION, campaign.mDescription);
}

void CGame::DisableCampaignWheel()
{
    for (u32 i = 0; mCampaignWheel != nullptr && i < mCampaignWheel->mItems.NumElements(); ++i)
    {
        mCampaignWheel->mItems[i].button->SetEnabled(false, true);
    }
}

void CGame::ShowDifficultyDialog()
{
    for (const TDifficultyButton& button : DIFFICULTY_BUTTONS)
    {
        gUIManager->SetButtonFlashByName(button.mName, mData->mDifficulty == button.mDifficulty);
    }
    CUIObject* heal = gUIManager->FindObject(DIFFICULTY_HEAL);
    if (heal != nullptr)
    {
        const CQuestManager* quests = gCampaign != nullptr ? gCampaign->mQuestManager : nullptr;
        const bool fixed =
            (quests != nullptr && (quests->mTutorial || quests->mForceLosses)) || mForcedLosses;
        heal->SetEnabled(!fixed, true);
        const bool losses = mData->mLosses != 0;
        const CWideString text = StringOf(losses ? NO_HEALING_STRING : HEALING_STRING);
        heal->SetText(&text);
        if (heal->mType == eUITypeButton)
        {
            static_cast<CUIButton*>(heal)->LoadTexture(losses ? NO_HEALING_PICTURE
                                                              : HEALING_PICTURE);
        }
    }
    gUIManager->ShowScreen(DIFFICULTY_SCREEN);
}

void CGame::ChooseDifficulty(s32 difficulty)
{
    mData->mDifficulty = difficulty;
    StartChosenCampaign();
}

void CGame::ToggleCampaignLosses()
{
    mData->mLosses = mData->mLosses != 0 ? 0 : 1;
    ShowDifficultyDialog();
}

void CGame::StartChosenCampaign()
{
    gUIManager->HideScreen(DIFFICULTY_SCREEN);
    if (mChosenCampaign < 0 || u32(mChosenCampaign) >= mCampaigns.NumElements())
    {
        mChosenCampaign = NO_CHOICE;
        return;
    }
    const s32 difficulty = mData->mDifficulty;
    const u8 losses = mData->mLosses;
    char problem[GAME_DATA_PROBLEM_SIZE] = "";
    const bool started = StartCampaign(mCampaigns[u32(mChosenCampaign)].mFolder, true, mSkirmish,
                                       problem, sizeof(problem));
    mChosenCampaign = NO_CHOICE;
    mData->mDifficulty = difficulty;
    mData->mLosses = losses;
    if (!started)
    {
        RefuseCampaign(problem);
        return;
    }
    gUIManager->ShowScreen(CAMPAIGN_MAP_SCREEN);
    gUIManager->ShowScreen(QUEST_CONTROLS_SCREEN);
}

// A campaign that cannot start: the player is back on the campaign wheel and told why.
void CGame::RefuseCampaign(const char* problem)
{
    LogWarning("The campaign cannot start: %s", problem);
    FillCampaignWheel(mSkirmish, mTwoPlayer, mLocalSide0);
    CWideString text;
    text.SetChars(problem);
    gUIManager->ShowError(&text);
}

bool CGame::StartCampaign(const char* folder, bool loadStartingArmy, bool clearGameData)
{
    char problem[GAME_DATA_PROBLEM_SIZE] = "";
    const bool started =
        StartCampaign(folder, loadStartingArmy, clearGameData, problem, sizeof(problem));
    if (!started)
    {
        LogWarning("The campaign cannot start: %s", problem);
    }
    return started;
}

bool CGame::StartCampaign(const char* name, bool loadStartingArmy, bool clearGameData,
                          char* problem, u32 size)
{
    // The name may be the game data's own (a save's campaign): it is kept apart before the game
    // data is cleared or written.
    char folder[CAMPAIGN_NAME_SIZE];
    snprintf(folder, sizeof(folder), "%s", name);
    if (!mTwoPlayer)
    {
        mLocalSide0 = 1;
    }
    LoadCampaignMusic(folder);
    if (!LoadCampaignMap(folder, problem, size))
    {
        return false;
    }
    char path[MAX_PATH];
    if (gSideData != nullptr && CampaignFile(path, folder, "CARDS.TXT"))
    {
        gSideData->LoadCards(path);
    }
    if (clearGameData)
    {
        mData->Clear();
    }
    else if (loadStartingArmy)
    {
        if (!CampaignFile(path, folder, "STARTING.SAV") || !mData->LoadArmy(path, problem, size))
        {
            return false;
        }
        if (gTutorialSeenHooks.mClear != nullptr)
        {
            gTutorialSeenHooks.mClear();
        }
    }
    snprintf(mData->mCampaign, sizeof(mData->mCampaign), "%s", folder);
    SetUpArmyListStage();
    return true;
}

// The campaign map's campaign is replaced by the folder's: the campaign map view loads it, and
// without one (a UI without the map) the game object holds it for the quests and the battles.
bool CGame::LoadCampaignMap(const char* folder, char* problem, u32 size)
{
    if (CUIGameView* view = FindGameView())
    {
        view->UnloadCampaign();
        return view->LoadCampaign(folder, problem, size);
    }
    if (gCampaign != nullptr)
    {
        gCampaign->Free();
        delete gCampaign;
        gCampaign = nullptr;
    }
    gCampaign = new CCampaign(folder);
    if (!gCampaign->IsValid())
    {
        snprintf(problem, size, "%s", gCampaign->mProblem);
        delete gCampaign;
        gCampaign = nullptr;
        return false;
    }
    return true;
}

void CGame::StartCampaignFromLobby(const char* folder)
{
    char problem[GAME_DATA_PROBLEM_SIZE] = "";
    if (!StartCampaign(folder, true, true, problem, sizeof(problem)))
    {
        LogWarning("The campaign cannot start: %s", problem);
        return;
    }
    gUIManager->ShowScreen(CAMPAIGN_MAP_SCREEN);
    gUIManager->ShowScreen(QUEST_CONTROLS_SCREEN);
    if (mCampaignWheel != nullptr)
    {
        mCampaignWheel->RemoveHandler(CampaignWheelHandler);
    }
    // The in-game chat sender joins with the lobby.
}

void CGame::SelectCampaignByName(const char* folder)
{
    if (mCampaignWheel == nullptr)
    {
        return;
    }
    for (u32 i = 0; i < mCampaigns.NumElements(); ++i)
    {
        if (_stricmp(mCampaigns[i].mFolder, folder) != 0)
        {
            continue;
        }
        for (u32 k = 0; k < mCampaignWheel->mItems.NumElements(); ++k)
        {
            if (mCampaignWheel->mItems[k].value == i)
            {
                const u8 locked = mCampaignWheel->mPressesKeepSelection;
                mCampaignWheel->mPressesKeepSelection = 0;
                TUIEvent press{mCampaignWheel->mItems[k].button->mId, 0, 0};
                CUIObject::SendEvent(mCampaignWheel->mItems[k].button, &press);
                mCampaignWheel->mPressesKeepSelection = locked;
            }
        }
        return;
    }
}

bool CGame::LoadCampaignSave(const char* file)
{
    char path[MAX_PATH];
    GetUserPath(file, path);
    if (!FileExists(path))
    {
        return false; // nothing saved yet
    }
    char problem[GAME_DATA_PROBLEM_SIZE] = "";
    sLoadingGame = this;
    const bool loaded =
        ::LoadCampaignSave(path, mData, StartSavedCampaign, problem, sizeof(problem));
    sLoadingGame = nullptr;
    if (!loaded)
    {
        DebugPrint("The campaign save is not continued: %s", problem);
    }
    return loaded;
}

void CGame::ContinueCampaign(const char* file)
{
    mSkirmish = 0;
    const bool ended = gCampaign != nullptr && gCampaign->mQuestManager != nullptr &&
                       gCampaign->mQuestManager->HasCampaignEnded() &&
                       strchr(mData->mCampaign, SKIRMISH_CAMPAIGN) == nullptr &&
                       strchr(mData->mCampaign, TWO_PLAYER_CAMPAIGN) == nullptr;
    if (!ended && LoadCampaignSave(file))
    {
        // The main menu's buttons stand on a level of their own above the map's.
        gUIManager->ClearLevels(0);
        gUIManager->ShowScreen(CAMPAIGN_MAP_SCREEN);
        gUIManager->ShowScreen(QUEST_CONTROLS_SCREEN);
        return;
    }
    FillCampaignWheel(false, false, true);
}

void CGame::CompleteSelectedQuest()
{
    if (gCampaign == nullptr || gCampaign->mQuestManager == nullptr || mSelectedQuest == nullptr)
    {
        return;
    }
    const s32 end = gCampaign->mQuestManager->CompleteQuest(mSelectedQuest);
    mData->mArmy.mGold += mSelectedQuest->mGold;
    if (end == END_CAMPAIGN_NONE)
    {
        return;
    }
    if (gCampaign->mQuestManager->mTutorial && gOptions != nullptr)
    {
        gOptions->Set(eOptionCampaigns,
                      gOptions->Get(eOptionCampaigns) | CAMPAIGNS_BIT_TUTORIAL_DONE);
    }
    if (mSkirmish)
    {
        EndSkirmishCampaign(end);
        return;
    }
    char movie[MAX_PATH];
    char sound[MAX_PATH];
    const int movieLength =
        snprintf(movie, sizeof(movie), "%s\\MOVIES\\END.AVI", gCampaign->mFolder);
    const int soundLength =
        snprintf(sound, sizeof(sound), "%s\\AUDIO\\END.MP3", gCampaign->mFolder);
    CUIObject* display = gUIManager->FindObject(END_MOVIE_CONTROL);
    if (display == nullptr || display->mType != eUITypeMovieDisplay || movieLength >= MAX_PATH ||
        soundLength >= MAX_PATH || !FileExists(movie))
    {
        ReturnToMainMenu();
        return;
    }
    gUIManager->mCursorAndTooltips = 0;
    static_cast<CUIMovieDisplay*>(display)->Play(movie, sound);
    gUIManager->HideAllScreens();
    gUIManager->ShowScreenById(s32(display->mId), false);
}

// A skirmish campaign ends when the battle's winner is the side its last quest names.
void CGame::EndSkirmishCampaign(s32 end)
{
    const u32 winner = mBattleDisplay != nullptr ? mBattleDisplay->mResult : NO_RESULT;
    const bool matches =
        (end == END_SIDE_0_WON && winner == 0) || (end == END_SIDE_1_WON && winner == 1);
    if (!matches)
    {
        return;
    }
    const bool localWon = (end == END_SIDE_0_WON) == (mLocalSide0 != 0);
    gUIManager->HideAllScreens();
    gUIManager->ShowScreen(localWon ? END_WON_SCREEN : END_LOST_SCREEN);
}
