// The tutorial popups: their files, the check the UI runs on every button press and screen show,
// the popup filler and the seen flags of the campaign saves.
#include "frontend/tutorial_popups.h"

#include "battle/battle_script_hooks.h"
#include "campaign/game_data.h"
#include "engine/texture_cache.h"
#include "kernel/parser_file.h"
#include "kernel/report.h"
#include "kernel/script_helper.h"
#include "kernel/string_store.h"
#include "ui/ui_image.h"
#include "ui/ui_loader.h"
#include "ui/ui_manager.h"

#include <cstring>

CTutorialPopups* gTutorialPopups = nullptr;

namespace
{
constexpr u32 SEEN_TAG_SIZE = 16;
constexpr u32 CONTROL_NAME_SIZE = 64;

// A tag's value, at most 31 characters; an empty value is refused by the file itself.
void ReadName(CParserFile& file, CParserChunk* chunk, const char* tag, char* out)
{
    const char* value = nullptr;
    if (!file.GetString(chunk, tag, &value))
    {
        return;
    }
    if (strlen(value) >= TUTORIAL_NAME_SIZE)
    {
        if (strcmp(tag, "POPUP") == 0)
        {
            FatalError("TUTORIAL:  Popup name is too long (%s) max is %d", value,
                       s32(TUTORIAL_NAME_SIZE - 1));
        }
        FatalError("TUTORIAL:  string ID is too long (%s) max is %d", value,
                   s32(TUTORIAL_NAME_SIZE - 1));
    }
    strcpy(out, value);
}

void SeenTag(u32 set, u32 index, char* tag)
{
    snprintf(tag, SEEN_TAG_SIZE, "%u_%u", set, index);
}

CUIObject* RootOf(CUIObject* control)
{
    while (control->mParent != nullptr)
    {
        control = control->mParent;
    }
    return control;
}

// The control of the popup's name and the suffix inside the popup, or null.
CUIObject* PopupPart(CUIObject* popup, const char* name, const char* suffix)
{
    char full[CONTROL_NAME_SIZE];
    snprintf(full, sizeof(full), "%s%s", name, suffix);
    return popup->FindObject(full);
}

// A picture named by a battle script stays inside the data folder: a relative name that never
// climbs out of it.
bool IsDataFileName(const char* name)
{
    return name[0] != '\\' && name[0] != '/' && strchr(name, ':') == nullptr &&
           strstr(name, "..") == nullptr;
}

bool MessageQuitHandler(TUIEvent* event)
{
    if (gTutorialPopups != nullptr)
    {
        gTutorialPopups->CloseMessage(event->mSource);
    }
    return false;
}

// The script hands its string id as a text in quotes; anything else shows the popup without one.
void ShowMessageHook(const char* popup, s32 stringId, const char* image)
{
    const char* tag = ScriptStringText(stringId);
    if (tag == nullptr)
    {
        LogWarning("ShowMessage %s: the string id is not a text in quotes", popup);
    }
    if (gTutorialPopups != nullptr)
    {
        gTutorialPopups->ShowMessage(popup, tag != nullptr ? tag : "", image);
    }
}

bool ShowTutorialHook(u32 controlId, bool pressed)
{
    return gTutorialPopups != nullptr && gTutorialPopups->ShowTutorialFor(controlId, pressed);
}

void SaveSeenHook(FILE* file)
{
    if (gTutorialPopups != nullptr)
    {
        gTutorialPopups->SaveTutorialSeen(file);
    }
}

void LoadSeenHook(CParserFile& file, CParserChunk* chunk)
{
    if (gTutorialPopups != nullptr)
    {
        gTutorialPopups->LoadTutorialSeen(file, chunk);
    }
}

void ClearSeenHook()
{
    if (gTutorialPopups != nullptr)
    {
        gTutorialPopups->ClearTutorialSeen();
    }
}
} // namespace

CTutorialPopups::CTutorialPopups()
    : mEntries{}, mCounts{}, mHeldBack(0), mQuitButton(0), mPopupRoot(0)
{
}

void CTutorialPopups::LoadTutorial(u32 set, const char* fileName)
{
    VASSERT(set < TUTORIAL_SETS);
    PushTexturePath(UI_TEXTURE_FOLDER);
    CParserFile file(fileName, false);
    if (u32(file.GetChunkCount()) > MAX_TUTORIAL_ENTRIES)
    {
        FatalError("Too many tutorial entries, max is %d", s32(MAX_TUTORIAL_ENTRIES));
    }
    mCounts[set] = 0;
    for (int c = 0; c < file.GetChunkCount(); ++c)
    {
        CParserChunk* chunk = file.GetChunk(c);
        TTutorialEntry entry{};
        CUIObject* control = gUIManager->FindObject(chunk->Name());
        if (control == nullptr)
        {
            FatalError("TUTORIAL:  Failed to find object %s", chunk->Name());
        }
        entry.object = control->mId;
        ReadName(file, chunk, "POPUP", entry.popup);
        ReadName(file, chunk, "STRING", entry.string);
        const char* picture = nullptr;
        if (file.GetString(chunk, "TEX", &picture))
        {
            entry.picture = GetTexture(picture, 0, -1, false);
        }
        mEntries[set][mCounts[set]++] = entry;
    }
    mHeldBack = mQuitButton = mPopupRoot = 0;
    PopTexturePath();
}

void CTutorialPopups::ClearTutorialSeen()
{
    for (u32 set = 0; set < TUTORIAL_SETS; ++set)
    {
        for (u32 i = 0; i < MAX_TUTORIAL_ENTRIES; ++i)
        {
            mEntries[set][i].seen = 0;
        }
    }
}

void CTutorialPopups::SaveTutorialSeen(FILE* file) const
{
    for (u32 set = 0; set < TUTORIAL_SETS; ++set)
    {
        for (u32 i = 0; i < mCounts[set]; ++i)
        {
            char tag[SEEN_TAG_SIZE];
            SeenTag(set, i, tag);
            fprintf(file, "%s %d\n", tag, mEntries[set][i].seen ? 1 : 0);
        }
    }
}

void CTutorialPopups::LoadTutorialSeen(CParserFile& file, CParserChunk* chunk)
{
    for (u32 set = 0; set < TUTORIAL_SETS; ++set)
    {
        for (u32 i = 0; i < mCounts[set]; ++i)
        {
            char tag[SEEN_TAG_SIZE];
            SeenTag(set, i, tag);
            s32 seen = 0;
            if (!file.GetInt(chunk, tag, &seen))
            {
                break;
            }
            mEntries[set][i].seen = seen != 0 ? 1 : 0;
        }
    }
}

bool CTutorialPopups::ShowTutorialFor(u32 controlId, bool fromPress)
{
    if (gUIManager == nullptr || !gUIManager->mTutorialEnabled)
    {
        return false;
    }
    const u32 set = TUTORIAL_MOUSE_SET;
    if (fromPress && mHeldBack != 0 && controlId == mHeldBack)
    {
        return false;
    }
    if (mQuitButton != 0 && controlId == mQuitButton)
    {
        ReleaseHeldPress();
    }
    for (u32 i = 0; i < mCounts[set]; ++i)
    {
        TTutorialEntry& entry = mEntries[set][i];
        if (entry.seen || entry.object != controlId)
        {
            continue;
        }
        // Seen first: showing the popup's screen runs this check again for its root.
        entry.seen = 1;
        CUIObject* quit = nullptr;
        CUIObject* popup = nullptr;
        const char* name = entry.popup[0] != 0 ? entry.popup : TUTORIAL_DEFAULT_POPUP;
        ShowPopup(name, entry.string[0] != 0 ? entry.string : nullptr, entry.picture, &quit,
                  &popup);
        mQuitButton = quit != nullptr ? quit->mId : 0;
        mPopupRoot = popup != nullptr ? RootOf(popup)->mId : 0;
        mHeldBack = fromPress ? controlId : 0;
        return true;
    }
    return false;
}

// The popup is closed before the held press is carried out, and its quit button and root are
// forgotten first: the press may show a screen whose own popup then comes up and must keep its
// quit button. The held control stays marked during its press, so that the press goes through.
void CTutorialPopups::ReleaseHeldPress()
{
    const u32 held = mHeldBack;
    gUIManager->HideScreenById(s32(mPopupRoot));
    mQuitButton = mPopupRoot = 0;
    if (held != 0)
    {
        if (CUIObject* control = gUIManager->FindObjectById(held))
        {
            control->Press(0);
        }
    }
    if (mHeldBack == held)
    {
        mHeldBack = 0;
    }
}

void CTutorialPopups::ShowPopup(const char* name, const char* stringId, CVTexture* picture,
                                CUIObject** quit, CUIObject** popup)
{
    *quit = nullptr;
    *popup = gUIManager->FindObject(name);
    if (*popup == nullptr)
    {
        LogWarning("TUTORIAL:  Failed to find popup?  %s", name);
        return;
    }
    CUIObject* text = PopupPart(*popup, name, "String");
    if (text != nullptr && text->mType == eUITypeText && stringId != nullptr &&
        gStringStore != nullptr)
    {
        CWideString value;
        value.Set(gStringStore->GetString(stringId));
        text->SetText(&value);
    }
    CUIObject* image = PopupPart(*popup, name, "Image");
    if (image != nullptr && image->mType == eUITypeImage && picture != nullptr)
    {
        static_cast<CUIImage*>(image)->SetImage(picture);
    }
    *quit = PopupPart(*popup, name, "Quit");
    if (*quit == nullptr)
    {
        LogWarning("Failed to find a quit button in tutorial popup %s", name);
    }
    gUIManager->ShowScreenById(s32(RootOf(*popup)->mId), false);
}

void CTutorialPopups::ShowMessage(const char* popup, const char* stringId, const char* image)
{
    CVTexture* picture = nullptr;
    if (image[0] != 0)
    {
        if (!IsDataFileName(image))
        {
            LogWarning("The message picture %s is not a file of the data folder", image);
        }
        else
        {
            picture = GetTexture(image, 0, -1, false);
        }
    }
    CUIObject* quit = nullptr;
    CUIObject* shown = nullptr;
    ShowPopup(popup, stringId[0] != 0 ? stringId : nullptr, picture, &quit, &shown);
    if (shown == nullptr)
    {
        return;
    }
    mQuitButton = quit != nullptr ? quit->mId : 0;
    mPopupRoot = RootOf(shown)->mId;
    // With tutorials off the UI asks nothing of the tutorials on a press: the quit button's own
    // handler closes the message then.
    if (quit != nullptr)
    {
        quit->RemoveHandler(MessageQuitHandler);
        quit->AddHandler(MessageQuitHandler);
    }
}

void CTutorialPopups::CloseMessage(u32 quitButton)
{
    if (mQuitButton != 0 && quitButton == mQuitButton && gUIManager != nullptr &&
        !gUIManager->mTutorialEnabled)
    {
        ReleaseHeldPress();
    }
}

void InstallTutorialHooks(CTutorialPopups* tutorials)
{
    gTutorialPopups = tutorials;
    gShowTutorialHook = tutorials != nullptr ? ShowTutorialHook : nullptr;
    gTutorialSeenHooks.mSave = tutorials != nullptr ? SaveSeenHook : nullptr;
    gTutorialSeenHooks.mLoad = tutorials != nullptr ? LoadSeenHook : nullptr;
    gTutorialSeenHooks.mClear = tutorials != nullptr ? ClearSeenHook : nullptr;
    gBattleScriptHooks.showMessage = tutorials != nullptr ? ShowMessageHook : nullptr;
}
