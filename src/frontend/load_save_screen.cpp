// The load and save screen: the list of saved files of one kind with their titles, loading and
// saving the selected entry, and the new-army screen's side and design-size buttons that share
// its handler. Saves and army files come from outside: one that cannot be read or breaks its
// form is left off the list, and loading one that the rules refuse changes nothing. Replays and
// camera paths are listed by file name and read by the battle view, whose refusal of a file is
// shown on the error popup; a campaign save loaded from the main menu continues its campaign.
#include "frontend/front_end.h"

#include "battleview/battle_display.h"
#include "battleview/camera_path.h"
#include "engine/texture_cache.h"
#include "frontend/armylist_ui.h"
#include "kernel/file_list.h"
#include "kernel/parser_file.h"
#include "kernel/report.h"
#include "kernel/shell_state.h"
#include "kernel/string_stuff.h"
#include "platform/win32/crt.h"
#include "ui/ui_button.h"
#include "ui/ui_edit_box.h"
#include "ui/ui_list_box.h"
#include "ui/ui_loader.h"
#include "ui/ui_manager.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace
{
// Fills one list box from the files of the current mode and turns a press on it into a load or a
// save. ShowLoadSave stores the mode, lists the files and may add an entry for a new save.
// HandleLoadSaveEvent then finds the selected entry, SaveFileName rebuilds the file's name from
// the entry's value or text, and LoadSelected or SaveSelected acts by mode. mLoadSaveMode is
// shared by these steps, so it must be set before listing starts. In the save and load paths a
// failure leaves the screen open, and success hides it.
constexpr const char* LIST_NAME = "LSLIST";
constexpr const char* TITLE_BOX = "LSTEXT";
constexpr const char* LOAD_BUTTON = "LSLOAD";
constexpr const char* SAVE_BUTTON = "LSSAVE";
constexpr const char* NEW_SAVE_STRING = "IDS_NEWSAVEGAME";
constexpr const char* LOAD_REFUSED_STRING = "IDS_LOAD_REFUSED";
constexpr const char* CAMPAIGN_SAVES = "SAVES\\*.LSF";
constexpr const char* ARMY_FILES = "SAVES\\*.SAV";
constexpr const char* DEFAULT_ARMIES = "DATA\\DEFAULTARMIES\\*.SAV";
constexpr const char* DEFAULT_ARMY_FOLDER = "DATA\\DEFAULTARMIES\\";
constexpr const char* SAVE_FOLDER = "SAVES\\";
constexpr const char* REPLAY_FILES = "*.RPF";
constexpr const char* CAMERA_PATH_FILES = "*.CPF";
constexpr const char* CAMERA_PATH_EXTENSION = ".CPF";
// The length of ".CPF" without its terminator; it must change together with the extension.
constexpr u32 CAMERA_PATH_EXTENSION_SIZE = 4;
constexpr u32 BATTLE_FILE_PROBLEM_SIZE = 512;
// This table and the two below are indexed by design size: 0 small, 1 medium, 2 large. Their order
// must stay the same, because a size found through one is used in another.
constexpr const char* DESIGN_ICONS[ARMY_SIZE_COUNT] = {"DATA\\UI\\TEXTURES\\DESIGN_SMALL_ICON.TGA",
                                                       "DATA\\UI\\TEXTURES\\DESIGN_MEDIUM_ICON.TGA",
                                                       "DATA\\UI\\TEXTURES\\DESIGN_LARGE_ICON.TGA"};
constexpr const char* ARMY_PICTURES[ARMY_SIZE_COUNT] = {
    "PLAYER_ARMY_SMALL.TGA", "PLAYER_ARMY_MED.TGA", "PLAYER_ARMY_LARGE.TGA"};
constexpr const char* DESIGN_BUTTONS[ARMY_SIZE_COUNT] = {
    "LSDesignResetSmall", "LSDesignResetMedium", "LSDesignResetLarge"};
// In the C locale a text such as "14:05:09 Mar 07" takes 15 characters and the terminator.
constexpr u32 TIME_TEXT_SIZE = 32;
// A Windows file time counts 100 ns steps from 1601; the Unix clock seconds from 1970.
constexpr u64 FILE_TIME_STEPS_PER_SECOND = 10000000ULL;
// The years from 1601 to 1970 have 134774 days of 86400 seconds, which gives this number.
constexpr u64 FILE_TIME_UNIX_OFFSET = 11644473600ULL;

u64 FileTimeValue(const FILETIME& time)
{
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // High 1 and low 5 give 4294967301.
    return (static_cast<u64>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// Campaign saves newest first.
bool LaterWritten(const WIN32_FIND_DATAA& a, const WIN32_FIND_DATAA& b)
{
    // The comparison is strict, as the sort requires: two equal times yield false both ways, and
    // the stable sort keeps their listed order.
    return FileTimeValue(a.ftLastWriteTime) > FileTimeValue(b.ftLastWriteTime);
}

// " : " and the local time of the last write, "%X %b %d".
void AppendWriteTime(const FILETIME& written, CWideString& text)
{
    const u64 steps = FileTimeValue(written);
    // Whole seconds since 1970; the rest of a second is dropped. For example, 116444736010000000
    // steps are 11644473601 seconds, which becomes 1.
    const time_t seconds = static_cast<time_t>(steps / FILE_TIME_STEPS_PER_SECOND) -
                           static_cast<time_t>(FILE_TIME_UNIX_OFFSET);
    struct tm local
    {
    };
    // Stays an empty string when the time cannot be converted, so the title then ends in " : "
    // alone.
    char when[TIME_TEXT_SIZE] = {};
    if (localtime_r(&seconds, &local) != nullptr)
    {
        strftime(when, sizeof(when), "%X %b %d", &local);
    }
    CWideString tail;
    tail.Format(u" : %hs", when);
    text.AppendString(tail);
}

// The file name without its folder and extension.
void BareName(const char* fileName, char* bare, u32 size)
{
    snprintf(bare, size, "%s", fileName);
    // Only the last dot counts: "3.SAV" becomes "3" and "a.b.SAV" becomes "a.b". A name without a
    // dot stays whole. Callers pass a name that has no folder in front.
    if (char* dot = strrchr(bare, '.'))
    {
        *dot = 0;
    }
}

// The last component of a path written with either separator.
const char* FileNameOf(const char* path)
{
    const char* name = path;
    for (const char* c = path; *c != 0; ++c)
    {
        if (*c == '\\' || *c == '/')
        {
            // Each separator moves the start on, so the last one decides:
            // "DATA\DEFAULTARMIES\3.SAV" gives "3.SAV". A path without a separator is returned
            // whole, one that ends in a separator gives an empty name.
            name = c + 1;
        }
    }
    return name;
}

CUIListBox* FindList()
{
    CUIObject* control = FindControl(LIST_NAME);
    // The type is checked before the cast, so a control of another kind under this name counts as
    // no list. Callers must handle null.
    return control != nullptr && control->mType == eUITypeListBox
               ? static_cast<CUIListBox*>(control)
               : nullptr;
}

CUIEditBox* FindTitleBox()
{
    CUIObject* control = FindControl(TITLE_BOX);
    return control != nullptr && control->mType == eUITypeEditBox
               ? static_cast<CUIEditBox*>(control)
               : nullptr;
}

// The result points into the list's own items, so writing through it changes the entry, and it
// must not be kept once the list is cleared or refilled.
TListBoxItem* SelectedEntry(CUIListBox* list)
{
    // The negative test must come before the index is made unsigned: -1, which means no selection,
    // would turn into 4294967295.
    if (list == nullptr || list->mSelection < 0 ||
        list->mSelection >= static_cast<s32>(list->mItems.NumElements()))
    {
        return nullptr;
    }
    return &list->mItems[static_cast<u32>(list->mSelection)];
}

// A file that cannot be loaded is named on the error popup, over the load screen.
void ShowRefusalText(CWideString& text)
{
    if (gUIManager != nullptr)
    {
        gUIManager->ShowError(&text);
    }
}

void ShowRefusal(const char16_t* text)
{
    CWideString message;
    message.Set(text);
    ShowRefusalText(message);
}

// The design size of an army file's ARMY chunk, -1 without one.
s32 ArmyDesignSize(CParserFile& file)
{
    CParserChunk* army = file.FindChunk("ARMY");
    s32 size = NONE_SELECTED;
    if (army != nullptr)
    {
        file.GetInt(army, "TYPE", &size);
    }
    return size;
}

// A folder and a file name in a MAX_PATH buffer; false for a name too long to fit.
bool JoinPath(char* path, const char* folder, const char* fileName)
{
    const int length = snprintf(path, MAX_PATH, "%s%s", folder, fileName);
    // snprintf returns the length the whole text needs, without the terminator. A length equal to
    // MAX_PATH therefore no longer fits and is refused, rather than using a cut path that could
    // name another file.
    return length >= 0 && length < MAX_PATH;
}

bool IsNamedControl(CUIObject* control, const char* name)
{
    return CUIObject::IsNamed(control, name);
}
} // namespace

u32 SaveFileNumber(const char* fileName)
{
    u32 number = 0;
    for (const char* c = fileName; *c >= '0' && *c <= '9'; ++c)
    {
        // The cap after each digit keeps the number within the 28 bits of an entry's value and
        // also keeps the next step from overflowing: 268435455 * 10 + 9 still fits in 32 bits.
        // "12_old.SAV" gives 12.
        number = std::min(number * 10 + static_cast<u32>(*c - '0'), SAVE_NUMBER_MASK);
    }
    return number;
}

void CFrontEnd::ShowLoadSave(s32 mode, u32 flags)
{
    // Stored before the listing, because AddSaveEntry reads the mode from this member and not from
    // an argument.
    mLoadSaveMode = mode;
    mLoadSaveFlags = flags;
    // An earlier opening may have disabled the load or save button, so all are enabled here and
    // the mode switches off what it does not offer further down.
    for (const char* name : {"LSEXIT", "NewArmyEXIT", SAVE_BUTTON, LOAD_BUTTON})
    {
        SetControlEnabled(name, true);
    }
    SetControlVisible("LSEXITBACK", true);
    SetControlVisible("LSLOADBACK", (flags & LOAD_SAVE_FLAG_LOAD) != 0);
    SetControlVisible("LSSAVEBACK", (flags & LOAD_SAVE_FLAG_SAVE) != 0);
    SetControlVisible(TITLE_BOX, (flags & LOAD_SAVE_FLAG_SAVE) != 0);
    CUIListBox* list = FindList();
    if (list != nullptr)
    {
        list->Clear();
        list->mSelection = -1;
    }
    // Must be zero before the listing, which raises it to the highest number it meets; the
    // new-save entry below builds on the result.
    mHighestSaveNumber = 0;
    ListSaveFiles(mode);
    CUIEditBox* box = FindTitleBox();
    CWideString newSave;
    newSave.Set(StringText(NEW_SAVE_STRING));
    if (box != nullptr)
    {
        box->mMaxLength = SAVE_TITLE_BOX_CHARS;
        box->SetText(&newSave);
        box->mCaretAlways = 1;
    }
    const bool savesHere =
        mode == LOAD_SAVE_CAMPAIGN || mode == LOAD_SAVE_ARMY_SAVE || mode == LOAD_SAVE_CAMERA_PATHS;
    if (list != nullptr && savesHere && (flags & LOAD_SAVE_FLAG_SAVE) != 0)
    {
        // With 7 as the highest number the new entry's value is 8 with bit 31 set. Camera paths do
        // not raise the number, but their file name comes from the entry's text, so the value does
        // not matter there.
        list->AddItem(newSave, (mHighestSaveNumber + 1) | SAVE_NEW_ENTRY, 0, nullptr, nullptr);
        // The new entry is selected, so a press on save writes a new file unless the player picks
        // another entry. It has no file behind it yet, hence the disabled load button.
        list->mSelection = static_cast<s32>(list->mItems.NumElements()) - 1;
        SetControlEnabled(LOAD_BUTTON, false);
    }
    if (mode == LOAD_SAVE_ARMY_LOAD || mode == LOAD_SAVE_SKIRMISH_ARMY || mode == LOAD_SAVE_REPLAYS)
    {
        SetControlEnabled(SAVE_BUTTON, false);
        if (list != nullptr && list->mItems.NumElements() > 0)
        {
            // These modes only load, so the first file is preselected and its title is put in the
            // box to match. An empty list keeps the selection at -1.
            list->mSelection = 0;
            if (box != nullptr)
            {
                box->SetText(&list->mItems[0].text);
            }
        }
    }
    ShowScreenNamed(LOAD_SAVE_SCREEN);
}

void CFrontEnd::ListSaveFiles(s32 mode)
{
    char pattern[MAX_PATH];
    if (mode == LOAD_SAVE_REPLAYS || mode == LOAD_SAVE_CAMERA_PATHS)
    {
        ListBattleFiles(mode == LOAD_SAVE_REPLAYS ? REPLAY_FILES : CAMERA_PATH_FILES);
        return;
    }
    GetUserPath(mode == LOAD_SAVE_CAMPAIGN ? CAMPAIGN_SAVES : ARMY_FILES, pattern);
    KernelArray<WIN32_FIND_DATAA>* files = GetFileList(pattern, true);
    if (mode == LOAD_SAVE_CAMPAIGN && files->NumElements() > 1)
    {
        // Taking the address of the first element needs a list that is not empty, which the count
        // test above ensures. Army files keep the order in which GetFileList returned them.
        std::stable_sort(&(*files)[0], &(*files)[0] + files->NumElements(), LaterWritten);
    }
    for (u32 i = 0; i < files->NumElements(); ++i)
    {
        const WIN32_FIND_DATAA& found = (*files)[i];
        char name[MAX_PATH];
        char path[MAX_PATH];
        if (!JoinPath(name, SAVE_FOLDER, found.cFileName))
        {
            continue;
        }
        GetUserPath(name, path);
        AddSaveEntry(path, found.cFileName, SaveFileNumber(found.cFileName), false,
                     mode == LOAD_SAVE_CAMPAIGN ? &found.ftLastWriteTime : nullptr);
    }
    delete files;
    // Only the skirmish set-up goes on to the default armies, which follow the player's own files
    // in the list. Their paths stay relative and do not pass through GetUserPath.
    if (mode != LOAD_SAVE_SKIRMISH_ARMY)
    {
        return;
    }
    files = GetFileList(DEFAULT_ARMIES, true);
    for (u32 i = 0; i < files->NumElements(); ++i)
    {
        char path[MAX_PATH];
        if (!JoinPath(path, DEFAULT_ARMY_FOLDER, (*files)[i].cFileName))
        {
            continue;
        }
        AddSaveEntry(path, (*files)[i].cFileName, SaveFileNumber((*files)[i].cFileName), true,
                     nullptr);
    }
    delete files;
}

// Replays and camera paths are listed by their file names alone, unread: the battle view reads
// the chosen one when it is loaded.
void CFrontEnd::ListBattleFiles(const char* pattern)
{
    CUIListBox* list = FindList();
    char path[MAX_PATH];
    GetUserPath(pattern, path);
    KernelArray<WIN32_FIND_DATAA>* files = GetFileList(path, true);
    // The missing list is tested in the loop condition instead of by an early return, so the file
    // array is still deleted below.
    for (u32 i = 0; i < files->NumElements() && list != nullptr; ++i)
    {
        CWideString text;
        text.Format(u"%hs", (*files)[i].cFileName);
        // The value can be 0 because SaveFileName takes the name of these entries from their text,
        // not from a number.
        list->AddItem(text, 0, 0, nullptr, nullptr);
    }
    delete files;
}

s32 CFrontEnd::LocalSizeLimit() const
{
    // Index 1 is used only in a two-player game where the local player is not side 0; in all other
    // cases the limit of side 0 counts.
    return mSkirmishSizeLimits[mTwoPlayer && !mLocalSide0 ? 1 : 0];
}

void CFrontEnd::AddSaveEntry(const char* path, const char* fileName, u32 number, bool defaultArmy,
                             const FILETIME* written)
{
    CUIListBox* list = FindList();
    TSaveEntry entry;
    // The entry is filled by the second test, so nothing below may use it unless that call
    // returned true.
    if (list == nullptr || !ReadSaveEntry(mLoadSaveMode, path, fileName, defaultArmy, &entry))
    {
        return;
    }
    if (written != nullptr)
    {
        AppendWriteTime(*written, entry.text);
    }
    // ReadSaveEntry leaves the size at -1 or sets it to a valid index, so testing for a negative
    // size is enough here. LoadSelected later recovers the design size from this icon.
    CVTexture* icon =
        entry.size >= 0 ? GetTexture(DESIGN_ICONS[entry.size], 0, -1, false) : nullptr;
    // The number and the flag share one value: default army 3 is stored as 0x40000003.
    list->AddItem(entry.text, (number & SAVE_NUMBER_MASK) | (defaultArmy ? SAVE_DEFAULT_ARMY : 0),
                  defaultArmy ? DEFAULT_ARMY_COLOUR : 0, icon, nullptr);
    mHighestSaveNumber = std::max(mHighestSaveNumber, number & SAVE_NUMBER_MASK);
}

// A save's title (a default army's from its text) and, for an army file, its design size; false
// for a file that cannot be read or an army the mode does not take.
bool CFrontEnd::ReadSaveEntry(s32 mode, const char* path, const char* fileName, bool defaultArmy,
                              TSaveEntry* entry) const
{
    CParserFile file(path, false, eParserOutsideFile);
    if (!file.mOpened || file.HasFault())
    {
        return false;
    }
    // Zeroed, so a file without a global chunk leaves an empty title, which is replaced by the
    // path at the end.
    char16_t title[SAVE_TITLE_SAVED_CHARS + 1] = {};
    if (file.mGlobalChunk != nullptr)
    {
        file.GetBinary(file.mGlobalChunk, "SAVENAME", title, SAVE_TITLE_BYTES);
    }
    entry->size = -1;
    if (mode != LOAD_SAVE_CAMPAIGN)
    {
        const s32 size = ArmyDesignSize(file);
        if (file.HasFault())
        {
            return false; // a TYPE line without a value: a broken file
        }
        const s32 limit = mode == LOAD_SAVE_SKIRMISH_ARMY ? LocalSizeLimit() : ARMY_SIZE_ANY;
        // The limit is one above the size it admits: limit 2 takes only size 1 (medium), limit 0
        // takes all three. Outside the skirmish set-up an army with an unknown size stays listed,
        // with size -1 and so without an icon.
        const bool accepted = size >= 0 && size < static_cast<s32>(ARMY_SIZE_COUNT) &&
                              (limit == ARMY_SIZE_ANY || limit == size + 1);
        if (accepted)
        {
            entry->size = size;
        }
        else if (mode == LOAD_SAVE_SKIRMISH_ARMY)
        {
            return false;
        }
    }
    if (defaultArmy)
    {
        char bare[MAX_PATH];
        char tag[MAX_PATH + 32];
        BareName(fileName, bare, sizeof(bare));
        // "3.SAV" looks up the string "IDS_DEFAULTARMY_3". The prefix has 16 characters, so the 32
        // extra bytes of the buffer hold it with any bare name.
        snprintf(tag, sizeof(tag), "IDS_DEFAULTARMY_%s", bare);
        if (gDebugMode)
        {
            CWideString old;
            old.Set(title);
            char oldTitle[MAX_PATH];
            DebugPrint("DEF ARMY: %s = %s", path, WideToNarrow(oldTitle, MAX_PATH, old));
        }
        entry->text.Set(StringText(tag));
    }
    else
    {
        entry->text.Set(title);
    }
    if (entry->text.mLength == 0)
    {
        entry->text.Format(u"%hs", path);
    }
    return true;
}

void CFrontEnd::SaveFileName(const TListBoxItem& entry, char* name)
{
    // Removes the flag bits, so a new save with the value 0x80000008 becomes "SAVES\8.LSF" in
    // campaign mode.
    const u32 number = entry.value & SAVE_NUMBER_MASK;
    if (mLoadSaveMode == LOAD_SAVE_REPLAYS || mLoadSaveMode == LOAD_SAVE_CAMERA_PATHS)
    {
        WideToNarrow(name, MAX_PATH, entry.text);
    }
    else if (mLoadSaveMode == LOAD_SAVE_CAMPAIGN)
    {
        snprintf(name, MAX_PATH, "SAVES\\%u.LSF", number);
    }
    else if ((entry.value & SAVE_DEFAULT_ARMY) != 0)
    {
        // This is already the path to open, while the other names still have to go through
        // GetUserPath. LoadSelected tells them apart by the same flag.
        snprintf(name, MAX_PATH, "%s%u.SAV", DEFAULT_ARMY_FOLDER, number);
    }
    else
    {
        snprintf(name, MAX_PATH, "SAVES\\%u.SAV", number);
    }
}

// Compares the event's source with each control name in turn. The result is false on every path,
// so handling an event here does not stop it. The selected entry is looked up once, before the
// tests, and may be null.
bool CFrontEnd::HandleLoadSaveEvent(TUIEvent* event)
{
    CUIObject* source =
        gUIManager != nullptr ? gUIManager->FindObjectById(event->mSource) : nullptr;
    if (source == nullptr)
    {
        return false;
    }
    CUIListBox* list = FindList();
    TListBoxItem* entry = SelectedEntry(list);
    if (IsNamedControl(source, LIST_NAME))
    {
        if (CUIEditBox* box = FindTitleBox(); box != nullptr && entry != nullptr)
        {
            box->SetText(&entry->text);
        }
        // Only the new-save entry blocks loading. Without a selection the button stays enabled,
        // but a press does nothing because the load branch needs an entry.
        SetControlEnabled(LOAD_BUTTON, entry == nullptr || (entry->value & SAVE_NEW_ENTRY) == 0);
    }
    if (IsNamedControl(source, "LSEXIT"))
    {
        HideScreenNamed(LOAD_SAVE_SCREEN);
        // The mode is read here, so it may be reset only after this test. In this mode the screen
        // was opened at the editor's start, and leaving it means going back to the main menu.
        if (mLoadSaveMode == LOAD_SAVE_ARMY_LOAD)
        {
            ReturnToMainMenu();
        }
        mLoadSaveMode = LOAD_SAVE_NONE;
    }
    if (IsNamedControl(source, "NewArmyExit"))
    {
        HideScreenNamed(NEW_ARMY_SCREEN);
        if (mLoadSaveMode == LOAD_SAVE_ARMY_LOAD)
        {
            ReturnToMainMenu();
        }
    }
    if (IsNamedControl(source, "LSSideButton"))
    {
        NextSkirmishSide(NEW_ARMY_SIDE_PREFIX, &mNewArmySide);
    }
    if (IsNamedControl(source, TITLE_BOX) && entry != nullptr && source->mType == eUITypeEditBox)
    {
        // The typed text goes straight into the selected entry, from which SaveSelected takes the
        // title. For a camera path it also becomes the file name.
        entry->text = static_cast<CUIEditBox*>(source)->mText;
    }
    const bool load = IsNamedControl(source, LOAD_BUTTON);
    const bool save = IsNamedControl(source, SAVE_BUTTON);
    if ((load || save) && entry != nullptr)
    {
        char name[MAX_PATH];
        SaveFileName(*entry, name);
        if (load)
        {
            LoadSelected(*entry, name);
        }
        else
        {
            SaveSelected(*entry, name);
        }
    }
    for (s32 size = 0; size < static_cast<s32>(ARMY_SIZE_COUNT); ++size)
    {
        if (IsNamedControl(source, DESIGN_BUTTONS[size]))
        {
            ChooseDesignSize(size);
        }
    }
    return false;
}

void CFrontEnd::LoadSelected(const TListBoxItem& entry, const char* name)
{
    if (mLoadSaveMode == LOAD_SAVE_REPLAYS || mLoadSaveMode == LOAD_SAVE_CAMERA_PATHS)
    {
        LoadBattleFile(name);
        return;
    }
    char path[MAX_PATH];
    // The flag decides what the name means: a default army's is used as it is, any other is placed
    // in the per-user folder.
    if ((entry.value & SAVE_DEFAULT_ARMY) != 0)
    {
        snprintf(path, sizeof(path), "%s", name);
    }
    else
    {
        GetUserPath(name, path);
    }
    char problem[PARSER_FAULT_SIZE * 2] = {};
    switch (mLoadSaveMode)
    {
    case LOAD_SAVE_ARMY_SAVE:
    case LOAD_SAVE_ARMY_LOAD:
        // On refusal the method returns before any screen is hidden, so the player can choose
        // another file.
        if (mData == nullptr || !mData->LoadArmy(path, problem, sizeof(problem)))
        {
            LogWarning("%s", problem);
            return;
        }
        mDesignSize = mData->mArmy.mArmySize;
        HideScreenNamed(LOAD_SAVE_SCREEN);
        HideScreenNamed(EDITOR_START_SCREEN);
        HideScreenNamed(NEW_ARMY_SCREEN);
        ShowArmyList();
        // Set after a load and again after a successful save, so it follows the army as it was
        // last read from or written to a file.
        mArmyAtEditorStart = mData->mArmy;
        break;
    case LOAD_SAVE_SKIRMISH_ARMY:
    {
        // The entry carries no design size, so it is found by comparing its icon with the cached
        // textures. This relies on GetTexture giving the same pointer for the same arguments.
        // Small is the start value and also the result without an icon, so the loop begins at 1.
        s32 size = 0;
        for (u32 design = 1; design < ARMY_SIZE_COUNT; ++design)
        {
            if (entry.icon != nullptr &&
                entry.icon == GetTexture(DESIGN_ICONS[design], 0, -1, false))
            {
                size = static_cast<s32>(design);
            }
        }
        ChooseSkirmishArmy(path, entry.text, size);
        HideScreenNamed(LOAD_SAVE_SCREEN);
        break;
    }
    case LOAD_SAVE_CAMPAIGN:
        // From the main menu the save is continued (or the campaign wheel opens in its place);
        // from a campaign's options the save takes the place of the running campaign.
        HideScreenNamed(LOAD_SAVE_SCREEN);
        if ((mLoadSaveFlags & LOAD_SAVE_FLAG_MAIN_MENU) != 0)
        {
            // Both campaign calls take the name within the per-user folder, not the full path
            // built above.
            ContinueCampaign(name);
        }
        else if (!LoadCampaignSave(name))
        {
            ShowRefusal(StringText(LOAD_REFUSED_STRING));
        }
        break;
    default:
        break;
    }
}

void CFrontEnd::ChooseSkirmishArmy(const char* path, const CWideString& title, s32 size)
{
    // The path must not point into mSkirmishArmyFile itself, since snprintf does not allow its
    // source and target to overlap. KeepSkirmishArmy passes a copy for this reason.
    snprintf(mSkirmishArmyFile, sizeof(mSkirmishArmyFile), "%s", path);
    SetControlText("SKIRMISHSCENARIOLOADTEXT", title);
    CUIObject* button = FindControl("SkirmishScenarioLoad");
    if (button == nullptr || button->mType != eUITypeButton)
    {
        FatalError("Missing SkirmishScenarioLoad");
    }
    const bool known = size >= 0 && size < static_cast<s32>(ARMY_SIZE_COUNT);
    // A size outside the table, such as -1, shows the small army's picture instead of reading past
    // the array.
    static_cast<CUIButton*>(button)->LoadTexture(ARMY_PICTURES[known ? size : 0]);
    mArmyChosen = 1;
    // Called after mArmyChosen is set, because the go button's state depends on it.
    UpdateQuestGoButton();
}

bool CFrontEnd::KeepSkirmishArmy()
{
    if (mSkirmishArmyFile[0] == 0)
    {
        return false;
    }
    char path[MAX_PATH];
    snprintf(path, sizeof(path), "%s", mSkirmishArmyFile);
    // Cleared before the check, so a file that is gone or no longer fits is forgotten. On success
    // ChooseSkirmishArmy writes the path back from the copy.
    mSkirmishArmyFile[0] = 0;
    const char* fileName = FileNameOf(path);
    // A default army is recognised by the folder that SaveFileName put in front of it; the
    // player's own files were stored with the path from GetUserPath.
    const bool defaultArmy = strncmp(path, DEFAULT_ARMY_FOLDER, strlen(DEFAULT_ARMY_FOLDER)) == 0;
    TSaveEntry entry;
    // The mode is passed explicitly, because the load screen need not be open now and
    // mLoadSaveMode may hold something else. The size limit is the one in force at this call.
    if (!ReadSaveEntry(LOAD_SAVE_SKIRMISH_ARMY, path, fileName, defaultArmy, &entry))
    {
        return false;
    }
    ChooseSkirmishArmy(path, entry.text, entry.size);
    return true;
}

// A replay goes to the battle being deployed, a camera path to the battle display's path; a file
// the battle view refuses is named on the error popup and changes nothing.
void CFrontEnd::LoadBattleFile(const char* name)
{
    char problem[BATTLE_FILE_PROBLEM_SIZE] = {};
    bool loaded = false;
    // Names that are not plain file names, empty ones included, are turned away before anything is
    // opened. The missing display is tested first, as both branches below use it.
    if (gBattleDisplay == nullptr || !IsPlainFileName(name) || name[0] == 0)
    {
        snprintf(problem, sizeof(problem), "\"%.260s\" cannot be loaded here", name);
    }
    else if (mLoadSaveMode == LOAD_SAVE_REPLAYS)
    {
        // The replay is handed over by its bare name, whereas the camera path below needs the full
        // path.
        loaded = gBattleDisplay->LoadReplay(name, problem, sizeof(problem));
    }
    else
    {
        char path[MAX_PATH];
        GetUserPath(name, path);
        loaded = gBattleDisplay->mCameraPath->Load(path, problem, sizeof(problem));
    }
    if (!loaded)
    {
        LogWarning("%s", problem);
        CWideString text;
        text.Format(u"%hs", problem);
        ShowRefusalText(text);
        return;
    }
    HideScreenNamed(LOAD_SAVE_SCREEN);
}

// The typed title is the file name; ".CPF" is added unless it ends so already.
void CFrontEnd::SaveCameraPath(const char* name)
{
    char file[MAX_PATH];
    const size_t length = strlen(name);
    // The length test must come first: for a name of two characters the comparison would otherwise
    // start before the string. Case is ignored, so "run.cpf" is kept and "run" becomes "run.CPF".
    const bool hasExtension =
        length >= CAMERA_PATH_EXTENSION_SIZE &&
        _stricmp(name + length - CAMERA_PATH_EXTENSION_SIZE, CAMERA_PATH_EXTENSION) == 0;
    const int written =
        snprintf(file, sizeof(file), "%s%s", name, hasExtension ? "" : CAMERA_PATH_EXTENSION);
    char path[MAX_PATH];
    // The finished name is checked, extension included, and a name cut by the buffer is refused.
    // The typed length is tested separately, because an empty title would otherwise give the file
    // ".CPF".
    if (gBattleDisplay == nullptr || written < 0 || written >= MAX_PATH || !IsPlainFileName(file) ||
        length == 0)
    {
        LogWarning("The camera path cannot be saved as \"%.260s\"", name);
        return;
    }
    GetUserPath(file, path);
    if (!gBattleDisplay->mCameraPath->Save(path))
    {
        LogWarning("The camera path could not be saved as %s", path);
        return;
    }
    HideScreenNamed(LOAD_SAVE_SCREEN);
}

void CFrontEnd::SaveSelected(const TListBoxItem& entry, const char* name)
{
    // One element longer than the copy below can fill, so the last one stays zero and ends the
    // title. Longer texts are cut.
    char16_t title[SAVE_TITLE_SAVED_CHARS + 1] = {};
    for (u32 i = 0; i < entry.text.mLength && i < SAVE_TITLE_SAVED_CHARS; ++i)
    {
        title[i] = entry.text.mText[i];
    }
    if (mLoadSaveMode == LOAD_SAVE_CAMERA_PATHS)
    {
        SaveCameraPath(name);
        return;
    }
    if (mLoadSaveMode == LOAD_SAVE_CAMPAIGN)
    {
        // Gets the bare name because SaveCampaignFile adds the per-user folder itself. It also
        // returns false when no campaign is running.
        if (!SaveCampaignFile(name, title))
        {
            LogWarning("The campaign could not be saved as %s", name);
            return;
        }
        HideScreenNamed(LOAD_SAVE_SCREEN);
        return;
    }
    // Past this point only the army save mode writes a file; for the load-only modes a save does
    // nothing.
    if (mLoadSaveMode != LOAD_SAVE_ARMY_SAVE || mData == nullptr)
    {
        return;
    }
    char path[MAX_PATH];
    GetUserPath(name, path);
    if (!mData->SaveArmy(path, title))
    {
        LogWarning("The army could not be saved as %s", path);
        return;
    }
    mArmyAtEditorStart = mData->mArmy;
    HideScreenNamed(LOAD_SAVE_SCREEN);
}

void CFrontEnd::ChooseDesignSize(s32 size)
{
    // Stored before either branch, since neither NewSkirmishArmy nor the confirm callback is given
    // the size as an argument.
    mDesignSizeChoice = size;
    if (mDesignSize == NONE_SELECTED)
    {
        NewSkirmishArmy();
        HideScreenNamed(NEW_ARMY_SCREEN);
        ShowArmyList();
        return;
    }
    // No second question is raised while an earlier one still has its callback set. The army is
    // not replaced here; that is left to the callback.
    if (gUIManager != nullptr && gUIManager->mConfirmCallback == nullptr)
    {
        CWideString text;
        text.Set(StringText("IDS_RESET_ARMY_CONFIRM"));
        gUIManager->Confirm(&text, NewArmyConfirmCallback, CONFIRM_OK_AND_CANCEL);
    }
}

void CFrontEnd::ShowNewArmySides(s32 mode)
{
    // Starting from no side lets NextSkirmishSide pick the first one and show it, so the screen
    // opens with a side already chosen.
    mNewArmySide = NONE_SELECTED;
    // The exit button of the new-army screen reads this mode to decide whether it leads back to
    // the main menu.
    mLoadSaveMode = mode;
    NextSkirmishSide(NEW_ARMY_SIDE_PREFIX, &mNewArmySide);
    ShowScreenNamed(NEW_ARMY_SCREEN);
}

bool LoadSaveHandler(TUIEvent* event)
{
    if (gFrontEnd != nullptr)
    {
        gFrontEnd->HandleLoadSaveEvent(event);
    }
    return false;
}
