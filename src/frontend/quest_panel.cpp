// The quest panel ("QUESTTEXTDISPLAY"): the text of a quest of the selected area with the
// buttons that page through the area's quests, quit the panel and go, the quest's movie, and
// what going does: completing a quest without a battle, or starting its battle. The panel's
// events come through the screen handler "QUESTHANDLER".
#include "campaign/campaign.h"
#include "campaign/quest.h"
#include "engine/texture_movie.h"
#include "frontend/campaign_map_view.h"
#include "frontend/front_end.h"
#include "kernel/report.h"
#include "kernel/sound.h"
#include "kernel/string_store.h"
#include "platform/win32/crt.h"
#include "ui/ui_manager.h"
#include "ui/ui_movie_display.h"

#include <cstdio>

namespace
{
// Screens and controls are looked up by these names at run time, so each must match the name the
// UI uses. SetShown and MovieControl pass quietly over a name that is not found.
constexpr const char* QUEST_SCREEN = "QUESTTEXTDISPLAY";
constexpr const char* QUEST_TEXT_BOX = "QUESTTEXTBOX";
constexpr const char* NEXT_BUTTON = "QUESTTEXTNEXTBUTTON";
constexpr const char* PREV_BUTTON = "QUESTTEXTPREVBUTTON";
constexpr const char* QUIT_BACK = "QUESTTEXTQUITBACK";
constexpr const char* QUIT_BUTTON = "QUESTTEXTQUIT";
constexpr const char* GO_BUTTON = "QUESTTEXTGO";
constexpr const char* MOVIE_CONTROL = "QUESTMOVIE";
constexpr const char* SKIRMISH_SCREEN = "SKIRMISHSCENARIO";
constexpr const char* LOAD_SAVE_SCREEN_NAME = "LOADSAVE";
constexpr const char* QUEST_TEXT_FORMAT = "%s_TEXT";
constexpr const char* MOVIE_FILE_FORMAT = "%s\\Movies\\%s.avi";
constexpr const char* MOVIE_SOUND_FORMAT = "%s\\Audio\\%s.mp3";
constexpr const char* QUIT_CONFIRM = "IDS_QUEST_QUIT_CONFIRM";
constexpr s32 BATTLE_MUSIC_TRACK = 2;
constexpr s32 TRANSITION_BATTLE = 3;
constexpr s32 LOAD_SAVE_SKIRMISH = 3;
constexpr u32 LOAD_SAVE_FLAGS = 1;
constexpr u8 CONFIRM_ALL_BUTTONS = 255;
// Room for one string-store tag, such as a quest's text id with "_TEXT" behind it, and its
// terminating zero.
constexpr size_t TAG_SIZE = 64;
constexpr const char* ENEMY_PREFIX = "SkirmishScenarioEnemy";
constexpr const char* ARMY_LIST_SCREENS[] = {"ARMYLIST", "ARMYLISTCONTROLS"};

// Null when the hook is not set as well as when nothing is selected, so callers handle both in the
// same way.
CQuest* SelectedQuest()
{
    return gCampaignMapGameHooks.selectedQuest != nullptr ? gCampaignMapGameHooks.selectedQuest()
                                                          : nullptr;
}

// Checks the control's type before the cast, so a control of the same name but another type counts
// as no movie control.
CUIMovieDisplay* MovieControl()
{
    CUIObject* control = gUIManager->FindObject(MOVIE_CONTROL);
    return control != nullptr && control->mType == eUITypeMovieDisplay
               ? static_cast<CUIMovieDisplay*>(control)
               : nullptr;
}

// The control must be in a play state, own a movie object, and that object must be running.
// CloseMovie uses mMovie without a check, so its callers ask this first.
bool IsPlaying(const CUIMovieDisplay* movie)
{
    return movie->mPlayState != 0 && movie->mMovie != nullptr && movie->mMovie->mPlaying;
}

// Closes the movie; when it brought its own sound the music stops, and with restart the track
// that played before starts again.
void CloseMovie(CUIMovieDisplay* movie, bool restartMusic)
{
    // Read before mPlayState is cleared below, because the flag lives in that field.
    const bool ownSound = (movie->mPlayState & CUIMovieDisplay::PLAY_WITH_MUSIC) != 0;
    movie->mMovie->Close();
    movie->mMovie->mPlaying = 0;
    movie->mPlayState = 0;
    if (ownSound && gSound != nullptr)
    {
        gSound->StopMusic();
        if (restartMusic)
        {
            gSound->PlayMusic(gSound->mCurrentTrack);
        }
    }
}

// The last place of the quest in the list, or -1.
s32 LastIndexOf(const KernelArray<CQuest*>& list, const CQuest* quest)
{
    // The count becomes signed before 1 is taken off, so an empty list starts at -1 and the loop
    // never runs. Searching from the end makes the last of several equal entries win.
    for (s32 i = s32(list.NumElements()) - 1; i >= 0; --i)
    {
        if (list[u32(i)] == quest)
        {
            return i;
        }
    }
    return -1;
}

// Without a string store the text stays as it was.
void AppendText(CWideString* text, const char* tag)
{
    if (gStringStore != nullptr)
    {
        text->Append(gStringStore->GetString(tag));
    }
}

void SetShown(const char* name, bool shown)
{
    if (CUIObject* control = gUIManager->FindObject(name))
    {
        control->SetVisible(shown, true);
    }
}

// Restricts only a two-player game: there the machine that is not side 0 may go on only while the
// view's mPeerReplay is set. A single-player game, or no front end at all, passes.
bool PeerReplayAllowed(const CUIGameView* view)
{
    return gFrontEnd == nullptr || !gFrontEnd->mTwoPlayer || gFrontEnd->mLocalSide0 ||
           view->mPeerReplay;
}
} // namespace

// Selects the quest, sets up the buttons that fit its place in mAreaQuests and fills the text box.
// The paging buttons come back here with the neighbouring quest, so everything that depends on the
// quest must be set afresh on each call.
void CUIGameView::ShowQuestText(CQuest* quest)
{
    // The map editor shows the map's quests but plays none.
    if (quest == nullptr || gUIManager == nullptr ||
        (gFrontEnd != nullptr && gFrontEnd->mCampaignEditor))
    {
        return;
    }
    quest->mSeen = 1;
    gUIManager->ShowScreen(QUEST_SCREEN);
    // The quest is selected before the skirmish scenario is shown further down, and
    // HandleQuestEvent later finds its place in the list through this selection.
    if (gCampaignMapGameHooks.selectQuest != nullptr)
    {
        gCampaignMapGameHooks.selectQuest(quest);
    }
    // Both paging buttons start hidden, which is how they stay for a single quest or for one that
    // is not in the area's list.
    SetShown(NEXT_BUTTON, false);
    SetShown(PREV_BUTTON, false);
    SetShown(QUIT_BACK, quest->HasBattle());
    const s32 at = LastIndexOf(mAreaQuests, quest);
    if (mAreaQuests.NumElements() > 1 && at >= 0)
    {
        // With three quests, the first shows only the next button, the second shows both and the
        // third only the previous one.
        SetShown(NEXT_BUTTON, at + 1 < s32(mAreaQuests.NumElements()));
        SetShown(PREV_BUTTON, at > 0);
    }
    if (gCampaignMapGameHooks.showSkirmishScenario != nullptr)
    {
        gCampaignMapGameHooks.showSkirmishScenario();
    }
    CWideString text;
    // Skirmish and two-player games put a line with both size limits before the quest's text.
    // Limits of 2 and 3 look up IDS_SK_ARMY2, IDS_SK_VERSES and IDS_SK_ARMY3, in brackets and
    // followed by a line break.
    if (gFrontEnd != nullptr && (gFrontEnd->mSkirmish || gFrontEnd->mTwoPlayer))
    {
        char tag[TAG_SIZE];
        text.Append(u"(");
        _snprintf(tag, sizeof(tag), "IDS_SK_ARMY%d", gFrontEnd->mSkirmishSizeLimits[0]);
        AppendText(&text, tag);
        text.Append(u" ");
        AppendText(&text, "IDS_SK_VERSES");
        text.Append(u" ");
        _snprintf(tag, sizeof(tag), "IDS_SK_ARMY%d", gFrontEnd->mSkirmishSizeLimits[1]);
        AppendText(&text, tag);
        text.Append(u")\n");
    }
    char tag[TAG_SIZE];
    // A text id of "Q1" looks up "Q1_TEXT".
    _snprintf(tag, sizeof(tag), QUEST_TEXT_FORMAT, quest->mTextId);
    AppendText(&text, tag);
    gUIManager->SetTextByName(QUEST_TEXT_BOX, &text);
}

// Picks the action by the name of the control that sent the event; the first match wins. It
// returns false whichever branch ran.
bool CUIGameView::HandleQuestEvent(TUIEvent* event, CUIObject* source)
{
    if (CUIObject::IsNamed(source, MOVIE_CONTROL))
    {
        // Shares its ending with a movie that could not be played, so the quest goes on the same
        // way in both cases.
        EndQuestMovie();
    }
    else if (CUIObject::IsNamed(source, "SKIRMISHSCENARIOLOAD"))
    {
        if (gFrontEnd != nullptr)
        {
            gFrontEnd->ShowLoadSave(LOAD_SAVE_SKIRMISH, LOAD_SAVE_FLAGS);
        }
    }
    else if (CUIObject::IsNamed(source, "SKIRMISHSCENARIOENEMYBUTTON"))
    {
        if (gFrontEnd != nullptr)
        {
            gFrontEnd->NextSkirmishSide(ENEMY_PREFIX, &gFrontEnd->mLimits.mEnemySide);
        }
    }
    else if (CUIObject::IsNamed(source, "SKIRMISHSCENARIOEASY") ||
             CUIObject::IsNamed(source, "SKIRMISHSCENARIOMEDIUM") ||
             CUIObject::IsNamed(source, "SKIRMISHSCENARIOHARD"))
    {
        // Where this does not hold, the press neither changes the difficulty nor is forwarded.
        if (PeerReplayAllowed(this))
        {
            // Easy, medium and hard become 0, 1 and 2, the same order as the button table that
            // SetSkirmishDifficulty indexes.
            const s32 difficulty = CUIObject::IsNamed(source, "SKIRMISHSCENARIOEASY")     ? 0
                                   : CUIObject::IsNamed(source, "SKIRMISHSCENARIOMEDIUM") ? 1
                                                                                          : 2;
            if (gFrontEnd != nullptr)
            {
                gFrontEnd->SetSkirmishDifficulty(difficulty);
            }
            ForwardQuestEvent(event, source, false);
        }
    }
    else if (CUIObject::IsNamed(source, "QuestArmyListButton"))
    {
        if (gFrontEnd != nullptr)
        {
            gFrontEnd->mArmyListEntryMode = eArmyListFromCampaignMap;
        }
        // The army list opens over the map, and its way back leads here again.
        gUIManager->HideAllScreens();
        for (const char* screen : ARMY_LIST_SCREENS)
        {
            gUIManager->ShowScreen(screen);
        }
    }
    else if (CUIObject::IsNamed(source, "QUESTQUIT"))
    {
        CWideString text;
        text.Set(gStringStore != nullptr ? gStringStore->GetString(QUIT_CONFIRM) : u"");
        gUIManager->Confirm(&text, gCampaignMapGameHooks.quitConfirm, CONFIRM_ALL_BUTTONS);
    }
    else if (CUIObject::IsNamed(source, "QUESTCARDBUTTON"))
    {
        if (gFrontEnd != nullptr)
        {
            gFrontEnd->RefreshCardWheel(true);
        }
    }
    else if (CUIObject::IsNamed(source, NEXT_BUTTON) || CUIObject::IsNamed(source, PREV_BUTTON))
    {
        const s32 step = CUIObject::IsNamed(source, NEXT_BUTTON) ? 1 : -1;
        // A selected quest that is not in the list gives -1, and a step forward turns that into 0,
        // which looks like a valid place. The second search in the condition below rules this out.
        // Stepping past either end does nothing.
        const s32 at = LastIndexOf(mAreaQuests, SelectedQuest()) + step;
        if (at >= 0 && at < s32(mAreaQuests.NumElements()) &&
            LastIndexOf(mAreaQuests, SelectedQuest()) >= 0)
        {
            ShowQuestText(mAreaQuests[u32(at)]);
        }
    }
    else if (CUIObject::IsNamed(source, QUIT_BUTTON))
    {
        CUIMovieDisplay* movie = MovieControl();
        if (movie != nullptr && IsPlaying(movie))
        {
            // Quitting returns to the map, so the track that played before the movie starts again;
            // EndQuestMovie passes false instead, because it moves on to the battle or the
            // completion.
            CloseMovie(movie, true);
        }
        ForwardQuestEvent(event, source, true);
        gUIManager->HideScreen(QUEST_SCREEN);
        gUIManager->HideScreen(SKIRMISH_SCREEN);
        gUIManager->HideScreen(LOAD_SAVE_SCREEN_NAME);
        SelectPendingArea();
    }
    else if (CUIObject::IsNamed(source, GO_BUTTON))
    {
        GoPressed();
    }
    return false;
}

// Either starts the movie and returns, or goes straight to EndQuestMovie when there is nothing to
// play. A missing movie therefore never keeps a quest from going on. A quest without a battle
// skips its movie.
void CUIGameView::PlayQuestMovie()
{
    CQuest* quest = SelectedQuest();
    if (quest == nullptr || !quest->HasBattle())
    {
        EndQuestMovie();
        return;
    }
    gUIManager->HideAllScreens();
    CUIMovieDisplay* movie = MovieControl();
    if (movie == nullptr || quest->mMovie[0] == 0 || gCampaign == nullptr)
    {
        EndQuestMovie();
        return;
    }
    // Stays off while the movie runs; EndQuestMovie sets it back to 1 on every path.
    gUIManager->mCursorAndTooltips = 0;
    char file[MAX_PATH];
    char sound[MAX_PATH];
    // For folder "Camp" and movie "Intro" the picture comes from Camp\Movies\Intro.avi and the
    // sound from Camp\Audio\Intro.mp3.
    _snprintf(file, sizeof(file), MOVIE_FILE_FORMAT, gCampaign->mFolder, quest->mMovie);
    _snprintf(sound, sizeof(sound), MOVIE_SOUND_FORMAT, gCampaign->mFolder, quest->mMovie);
    movie->mMovie->mLoop = 0;
    movie->Play(file, sound);
    // Whether the movie runs is read from its playing flag after Play, not from a return value.
    if (!movie->mMovie->mPlaying)
    {
        EndQuestMovie();
        return;
    }
    // The screen that holds the movie is the topmost parent of the control. It is shown only now,
    // once the movie is known to be playing.
    CUIObject* root = movie;
    while (root->mParent != nullptr)
    {
        root = root->mParent;
    }
    gUIManager->ShowScreenById(s32(root->mId), false);
}

// The step after the movie, whether it played, was ended or never started: it clears away the
// movie's screen, then completes the quest or starts its battle. It must therefore work with no
// movie control and with none playing.
void CUIGameView::EndQuestMovie()
{
    if (CUIMovieDisplay* movie = MovieControl())
    {
        if (IsPlaying(movie))
        {
            CloseMovie(movie, false);
        }
        CUIObject* root = movie;
        while (root->mParent != nullptr)
        {
            root = root->mParent;
        }
        gUIManager->HideScreenById(s32(root->mId));
    }
    gUIManager->mCursorAndTooltips = 1;
    CQuest* quest = SelectedQuest();
    if (quest == nullptr || !quest->HasBattle())
    {
        CompleteQuestWithoutBattle();
        return;
    }
    // From here on the quest has a battle: the state is marked, the battle track replaces the
    // music and the transition is requested through the hook.
    mBattleStarting = 1;
    if (gSound != nullptr)
    {
        gSound->FadeOutMusic();
        gSound->PlayMusic(BATTLE_MUSIC_TRACK);
    }
    if (gCampaignMapGameHooks.setTransition != nullptr)
    {
        gCampaignMapGameHooks.setTransition(TRANSITION_BATTLE);
    }
}

// A quest without a battle has no Close: its panel would stay open over the map with the done
// quest's text. It closes, and the map shows what the completion offers anew, as it does when it
// comes back from a battle. A quest that ends the campaign leaves the map to the campaign's end.
void CUIGameView::CompleteQuestWithoutBattle()
{
    CQuest* quest = SelectedQuest();
    // Read before the completion hook runs, so the decision does not depend on what completing
    // does to the selection.
    const bool campaignGoesOn = quest != nullptr && quest->mEndCampaignSide == 0;
    gUIManager->HideScreen(QUEST_SCREEN);
    gUIManager->HideScreen(SKIRMISH_SCREEN);
    if (gCampaignMapGameHooks.completeSelectedQuest != nullptr)
    {
        gCampaignMapGameHooks.completeSelectedQuest();
    }
    if (campaignGoesOn && HasCampaign())
    {
        BuildAreaOrder(true);
    }
}

// Turns the event's source id into a control and hands both to the game view. Without a view, a UI
// manager or a matching control the event is dropped.
bool QuestHandler(TUIEvent* event)
{
    CUIGameView* view = FindGameView();
    CUIObject* source =
        gUIManager != nullptr ? gUIManager->FindObjectById(event->mSource) : nullptr;
    if (view == nullptr || source == nullptr)
    {
        return false;
    }
    return view->HandleQuestEvent(event, source);
}
