// Reading the UI definition files into trees of controls and screens.
#include "ui/ui_loader.h"

#include "engine/texture_cache.h"
#include "kernel/file_list.h"
#include "kernel/kernel_array.h"
#include "kernel/parser_file.h"
#include "kernel/report.h"
#include "kernel/string_store.h"
#include "ui/font_manager.h"
#include "ui/ui_button.h"
#include "ui/ui_display.h"
#include "ui/ui_edit_box.h"
#include "ui/ui_image.h"
#include "ui/ui_list_box.h"
#include "ui/ui_manager.h"
#include "ui/ui_movie_display.h"
#include "ui/ui_progress_bar.h"
#include "ui/ui_text.h"
#include "ui/ui_wheel.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <strings.h>
#include <vector>

namespace
{
// Turns a folder of UI definition files into trees of controls. LoadUI resets the ids and reads
// the files one by one; in each file the first chunk becomes the root and is registered as a
// screen, and the later chunks attach to controls already read, so a parent must stand before its
// children. ReadControl checks a chunk, gathers its keys, has BuildControl make the object and
// then fills in what all types share. Control makers and handlers come from two tables that other
// code fills, and an entry counts only for files read after it was registered. Faults in the files
// end in FatalError, and the code after those calls relies on it not returning.
struct THandlerEntry
{
    char name[UI_NAME_SIZE];
    TUIHandler handler;
};

// The table is created on first use, so a handler can be registered even from another file's
// static initialiser, whatever order those run in.
std::vector<THandlerEntry>& Handlers()
{
    static std::vector<THandlerEntry> handlers;
    return handlers;
}

// Indexed by control type. A null entry means that nothing was registered and BuildControl falls
// back to the framework's own class, if there is one.
TUIControlMaker gMakers[eUITypeMax] = {};

// The text of a string id; without a string store every id reads as a missing string.
void LookUpString(const char* tag, CWideString* text)
{
    if (gStringStore != nullptr)
    {
        text->Set(gStringStore->GetString(tag));
        return;
    }
    char missing[MISSING_STRING_SIZE];
    snprintf(missing, sizeof(missing), "Missing string: %s", tag);
    text->SetChars(missing);
}

// The common keys of one chunk, read in the loader's order.
struct TCommonKeys
{
    // The defaults stay in force for keys the chunk does not have. For the strings this is how
    // later code tells an absent key, by the null pointer.
    bool hideWithGamepad = false;
    s32 sfx = -1;
    s32 sfxFocus = -1;
    bool modal = false;
    s32 draggable = 0;
    s32 x = -1, y = -1, width = -1, height = -1;
    const char* file = nullptr;
    const char* string = nullptr;
    u32 colour = UI_DEFAULT_CONTROL_COLOUR;
    const char* font = nullptr;
    const char* handler = nullptr;
    const char* tooltip = nullptr;
    float radius = UI_DEFAULT_WHEEL_RADIUS;
    const char* hotkey = nullptr;
    const char* hotkey2 = nullptr;
};

// The keys a UI file may bind to a control by name, beside the letters and digits.
struct TUIKeyName
{
    const char* name;
    s32 key;
};
constexpr TUIKeyName UI_KEY_NAMES[] = {{"RETURN", VK_RETURN}, {"ESCAPE", VK_ESCAPE},
                                       {"SPACE", VK_SPACE},   {"TAB", VK_TAB},
                                       {"BACK", VK_BACK},     {"DELETE", VK_DELETE}};

// The virtual key of a key name (any case; a single letter or digit stands for its key); 0 when
// the name is none.
s32 FindUIKey(const char* name)
{
    for (const TUIKeyName& entry : UI_KEY_NAMES)
    {
        if (strcasecmp(entry.name, name) == 0)
        {
            return entry.key;
        }
    }
    // The virtual keys of letters and digits equal their upper case ASCII codes, so "a" gives
    // 0x41. The casts keep characters above 127 from reaching the ctype functions as negative
    // values.
    if (strlen(name) == 1 && isalnum(static_cast<unsigned char>(name[0])))
    {
        return toupper(static_cast<unsigned char>(name[0]));
    }
    return 0;
}

// No key name gives 0, for no hotkey. A name that is not known is fatal, so a misspelt key is not
// mistaken for an absent one.
s32 ReadHotkey(const char* keyName, const char* name, const char* path)
{
    if (keyName == nullptr)
    {
        return 0;
    }
    const s32 key = FindUIKey(keyName);
    if (key == 0)
    {
        FatalError("Unknown key %s in control %s in file %s", keyName, name, path);
    }
    return key;
}

TCommonKeys ReadCommonKeys(CParserFile& file, CParserChunk* chunk)
{
    TCommonKeys keys;
    file.GetBool(chunk, "HIDEWITHGAMEPAD", &keys.hideWithGamepad);
    file.GetInt(chunk, "SFX", &keys.sfx);
    file.GetInt(chunk, "SFXFOCUS", &keys.sfxFocus);
    file.GetBool(chunk, "MODAL", &keys.modal);
    file.GetInt(chunk, "DRAGGABLE", &keys.draggable);
    file.GetInt(chunk, "X", &keys.x);
    file.GetInt(chunk, "Y", &keys.y);
    file.GetInt(chunk, "WIDTH", &keys.width);
    file.GetInt(chunk, "HEIGHT", &keys.height);
    file.GetString(chunk, "FILE", &keys.file);
    file.GetString(chunk, "STRING", &keys.string);
    file.GetHex(chunk, "COLOUR", &keys.colour);
    file.GetString(chunk, "FONT", &keys.font);
    file.GetString(chunk, "HANDLER", &keys.handler);
    file.GetString(chunk, "TOOLTIP", &keys.tooltip);
    file.GetFloat(chunk, "RADIUS", &keys.radius);
    file.GetString(chunk, "HOTKEY", &keys.hotkey);
    file.GetString(chunk, "HOTKEY2", &keys.hotkey2);
    return keys;
}

// Looks only at the controls handed in, which are those read so far from the current file.
CUIObject* FindInList(const std::vector<CUIObject*>& controls, const char* name)
{
    for (CUIObject* control : controls)
    {
        if (CUIObject::IsNamed(control, name))
        {
            return control;
        }
    }
    return nullptr;
}

void ReadCommands(CParserFile& file, CParserChunk* chunk, CUIObject* control, const char* name,
                  const char* path)
{
    // Each call gives the next COMMAND line of the chunk, and null ends the loop, so the commands
    // are added in the order the calls return them.
    while (CParserTokens* tokens = file.GetTokens(chunk, "COMMAND"))
    {
        if (tokens->mTokenCount == 0)
        {
            // The tokens are released before the fatal error because control does not come back
            // here. The two buffers are freed on their own, ahead of the object that points to
            // them.
            free(tokens->mText);
            free(tokens->mTokens);
            delete tokens;
            FatalError("Command line with no commands in control %s in file %s", name, path);
        }
        const eUICommand command = FindUICommand(tokens->GetToken(0));
        if (command == eUICommandMax)
        {
            // The word is copied first, since the message needs it after the tokens have been
            // freed.
            char word[PARSER_FILE_MAX_VALUE];
            snprintf(word, sizeof(word), "%s", tokens->GetToken(0));
            free(tokens->mText);
            free(tokens->mTokens);
            delete tokens;
            FatalError("Unknown command %s in control %s in file %s", word, name, path);
        }
        // The tokens are handed over with the command and are not freed here.
        control->AddCommand(command, tokens);
    }
}

// Builds the control of the type; the types with no parent link and no rectangle are built
// as roots only.
CUIObject* BuildControl(eUIType type, TUIControlSetup& setup)
{
    // Plain objects are made before the table is looked at, so a maker registered for this type is
    // not used.
    if (type == eUITypeObject)
    {
        return new CUIObject(setup.id, setup.parent);
    }
    // A registered maker goes before the framework's class of the same type, which lets a program
    // put its own version in place.
    if (gMakers[type] == nullptr)
    {
        // The framework's own classes.
        switch (type)
        {
        case eUITypeButton:
            return CUIButton::FromFile(setup);
        case eUITypeImage:
            return CUIImage::FromFile(setup);
        case eUITypeText:
            return CUIText::FromFile(setup);
        case eUITypeMovieDisplay:
            return CUIMovieDisplay::FromFile(setup);
        case eUITypeEditBox:
            return CUIEditBox::FromFile(setup);
        case eUITypeDisplay:
            return CUIDisplay::FromFile(setup);
        case eUITypeListBox:
            return CUIListBox::FromFile(setup);
        case eUITypeProgressBar:
            return CUIProgressBar::FromFile(setup);
        case eUITypeWheel:
            return CUIWheel::FromFile(setup);
        default:
            break;
        }
    }
    // Reached with a registered maker, or with a type that has neither a maker nor a class here.
    // eUITypeIMEEditBox is refused even when a maker is registered for it.
    if (type == eUITypeIMEEditBox || gMakers[type] == nullptr)
    {
        FatalError("Bad UI type: %d.  %s in file %s", s32(type), setup.name, setup.path);
    }
    // These two types are accepted only without a parent, which means as the first chunk of a
    // file.
    if ((type == eUITypeGameView || type == eUITypeLobby) && setup.parent != nullptr)
    {
        FatalError("Control %s of type %s must be the first in file %s", setup.name,
                   gUITypeNames[type], setup.path);
    }
    return gMakers[type](setup);
}

// Reads one chunk into a control; the first chunk of a file makes the screen.
CUIObject* ReadControl(TUILoadContext* context, CParserFile& file, CParserChunk* chunk,
                       const char* path, std::vector<CUIObject*>& controls, bool* firstPad)
{
    // The message names the limit, UI_NAME_LENGTH, as a number.
    static_assert(UI_NAME_LENGTH == 31);
    // Must come before the copy below: with at most 31 characters the zero-filled buffer keeps its
    // closing zero.
    if (strlen(chunk->Name()) > UI_NAME_LENGTH)
    {
        FatalError("Object name %s is too long (max 31 chars) in file %s", chunk->Name(), path);
    }
    char name[UI_NAME_SIZE] = {};
    memcpy(name, chunk->Name(), strlen(chunk->Name()));
    ParserStrUpper(name);
    // Two searches are needed: the manager is asked for names it already knows, and the list
    // covers the controls read so far from this file.
    if (gUIManager->FindObject(name) != nullptr || FindInList(controls, name) != nullptr)
    {
        FatalError("Found a duplicated name %s in file %s", name, path);
    }
    const char* typeName = nullptr;
    if (!file.GetString(chunk, "TYPE", &typeName))
    {
        FatalError("Missing TYPE specifier for control %s in file %s", name, path);
    }
    const eUIType type = FindUIType(typeName);
    if (type == eUITypeMax)
    {
        FatalError("Invalid type %s in object %s in file %s", typeName, name, path);
    }
    // The list is filled by ReadUIFile after each chunk, so it is empty only for the first one.
    const bool isRoot = controls.empty();
    const char* parentName = nullptr;
    const bool hasParent = file.GetString(chunk, "PARENT", &parentName);
    if (isRoot && hasParent)
    {
        FatalError("Cannot define parent for root object %s in %s", name, path);
    }
    CUIObject* parent = isRoot ? nullptr : controls.front();
    // A control without PARENT hangs directly under the root. A named parent is looked for among
    // the earlier chunks only, so naming a later one is fatal.
    if (hasParent && (parent = FindInList(controls, parentName)) == nullptr)
    {
        FatalError("Failed to find parent %s in object %s in file %s", parentName, name, path);
    }
    const TCommonKeys keys = ReadCommonKeys(file, chunk);
    const s32 font = keys.font != nullptr ? gUIManager->mFonts->FindFont(keys.font) : 0;
    // Ids are handed out in reading order, the first control of the load getting 1, and go on from
    // file to file.
    const u32 id = context->mNextId++;
    if (file.FindTag(chunk, "STARTSCREEN") != nullptr)
    {
        // -1 stands for no start screen yet. The context outlives the single file, so a second tag
        // is caught in another file as well.
        if (context->mStartScreenId != -1)
        {
            FatalError("Found more than one STARTSCREEN tag in the UI files...");
        }
        if (parent != nullptr)
        {
            FatalError("Invalid STARTSCREEN object %s in file %s.  STARTSCREEN only value on "
                       "screen holder objects",
                       name, path);
        }
        context->mStartScreenId = s32(id);
    }
    // A root's screen keys are read before it is built, so that the screen that owns it is
    // registered at once and nothing is left unowned by a later fault.
    s32 level = 0;
    bool dpad = false;
    if (parent == nullptr)
    {
        if (!file.GetInt(chunk, "LEVEL", &level))
        {
            FatalError("Screen parent missing LEVEL.  %s in file %s", name, path);
        }
        // The level is checked here, before the control is built and passed on to AddScreen with
        // it.
        if (level < 0 || level >= MAX_UI_LAYERS)
        {
            FatalError("Screen LEVEL %d is outside 0 to 15.  %s in file %s", level, name, path);
        }
        file.GetBool(chunk, "DPAD", &dpad);
    }
    CWideString text;
    if (keys.string != nullptr)
    {
        LookUpString(keys.string, &text);
    }
    // The setup points at locals of this function, such as the name and the text, so a maker has
    // to copy what it wants to keep. A control without STRING gets a null text pointer, which
    // differs from one whose text is empty.
    TUIControlSetup setup{&file,       chunk,     path,
                          name,        parent,    id,
                          keys.x,      keys.y,    keys.width,
                          keys.height, keys.file, keys.string != nullptr ? &text : nullptr,
                          keys.colour, font,      keys.sfx,
                          keys.radius, false};
    CUIObject* control = BuildControl(type, setup);
    // The assertion's text is the one the log shows.
    if (control == nullptr)
    {
        AssertFailed("object", __FILE__, __LINE__);
    }
    // Replaces whatever type the constructor set, so the control carries the type its chunk asked
    // for even when a registered maker built some other class.
    control->mType = type;
    if (parent == nullptr)
    {
        gUIManager->AddScreen(control, level,
                              (keys.modal ? UI_SCREEN_MODAL : 0) | (dpad ? UI_SCREEN_DPAD : 0));
    }
    // The maker reports the flag through the setup. A file may have one such control, and firstPad
    // carries the finding from chunk to chunk.
    if (setup.firstPadControl)
    {
        if (*firstPad)
        {
            FatalError("Found >1 FIRSTPADCONTROL objects in %s", path);
        }
        *firstPad = true;
    }
    ReadCommands(file, chunk, control, name, path);
    control->SetName(name);
    control->mHideWithGamepad = keys.hideWithGamepad ? 1 : 0;
    control->mDragStrip = keys.draggable;
    control->mFocusSound = keys.sfxFocus;
    control->mHotkey = ReadHotkey(keys.hotkey, name, path);
    control->mHotkey2 = ReadHotkey(keys.hotkey2, name, path);
    if (keys.handler != nullptr)
    {
        // An unknown handler name is passed over and the control is left without one, unlike an
        // unknown key or command, which is fatal.
        if (TUIHandler handler = FindUIHandler(keys.handler))
        {
            control->AddHandler(handler);
        }
    }
    if (keys.tooltip != nullptr)
    {
        CWideString tooltip;
        LookUpString(keys.tooltip, &tooltip);
        control->SetString(tooltip, 0);
    }
    return control;
}
} // namespace

// Reads four keys made of the prefix and a side, such as TEXTLEFT and TEXTWIDTH, each falling back
// to the control's own value. A control at x 100 and 200 wide with only TEXTLEFT 110 gets an area
// from 110 to 310, as the width is not reduced.
TUIArea ReadUIArea(const TUIControlSetup& setup, const char* prefix)
{
    constexpr size_t KEY_SIZE = 64;
    TUIArea area{setup.x, setup.y, setup.width, setup.height};
    const char* names[] = {"LEFT", "TOP", "WIDTH", "HEIGHT"};
    s32* fields[] = {&area.left, &area.top, &area.width, &area.height};
    for (size_t i = 0; i < 4; ++i)
    {
        char key[KEY_SIZE];
        snprintf(key, sizeof(key), "%s%s", prefix, names[i]);
        setup.file->GetInt(setup.chunk, key, fields[i]);
    }
    return area;
}

void RegisterUIControlMaker(eUIType type, TUIControlMaker maker)
{
    // The type is used as an index, so values outside the table are ignored. Registering a type
    // again replaces its maker, and a null maker brings back the framework's class.
    if (type >= 0 && type < eUITypeMax)
    {
        gMakers[type] = maker;
    }
}

void RegisterUIHandler(const char* name, TUIHandler handler)
{
    THandlerEntry entry{};
    // The entry starts zeroed and at most 31 characters are copied, so the name is always ended. A
    // longer name is stored cut and is found only under the cut form.
    strncpy(entry.name, name, UI_NAME_LENGTH);
    entry.handler = handler;
    Handlers().push_back(entry);
}

TUIHandler FindUIHandler(const char* name)
{
    // The entries are searched in the order they were registered and case does not matter, so of
    // two with the same name the earlier one is found.
    for (const THandlerEntry& entry : Handlers())
    {
        if (strcasecmp(entry.name, name) == 0)
        {
            return entry.handler;
        }
    }
    return nullptr;
}

// Empties the handler table only; registered control makers stay.
void ClearUIHandlers()
{
    Handlers().clear();
}

void ReadUIFile(TUILoadContext* context, const char* path)
{
    CParserFile file(path, true);
    std::vector<CUIObject*> controls;
    CUIObject* firstPadControl = nullptr;
    bool firstPad = false;
    for (int i = 0; i < file.GetChunkCount(); ++i)
    {
        // ReadControl reports only that the flag is set, so comparing it before and after the call
        // shows which chunk set it.
        const bool hadFirstPad = firstPad;
        CUIObject* control =
            ReadControl(context, file, file.GetChunk(i), path, controls, &firstPad);
        if (firstPad && !hadFirstPad)
        {
            firstPadControl = control;
        }
        // Added only once it is complete, so a control cannot find itself as its parent or as a
        // duplicate.
        controls.push_back(control);
    }
    if (!controls.empty())
    {
        // The front control is the root, whose id finds the screen that ReadControl registered.
        // With no first pad control in the file the screen is given null.
        if (TUIScreen* screen = gUIManager->FindScreenById(controls.front()->mId))
        {
            screen->firstPadControl = firstPadControl;
        }
    }
}

void LoadUIFiles(TUILoadContext* context, const char* folder)
{
    char pattern[MAX_PATH];
    snprintf(pattern, sizeof(pattern), "%s\\*.TXT", folder);
    // Held so that a file that stops the load with a fatal error a test survives leaves no list.
    std::unique_ptr<KernelArray<WIN32_FIND_DATAA>> files(GetFileList(pattern, true));
    if (files == nullptr)
    {
        return;
    }
    for (u32 i = 0; i < files->NumElements(); ++i)
    {
        // Twice MAX_PATH, because the folder and the file name are joined and each may be long by
        // itself.
        char path[2 * MAX_PATH];
        snprintf(path, sizeof(path), "%s\\%s", folder, (*files)[i].cFileName);
        ReadUIFile(context, path);
    }
}

TUILoadContext* LoadUI(TUILoadContext* context, const char* folder)
{
    // Stays in place for the whole load, so that textures the makers fetch by name are looked up
    // in the UI folder. It is taken off again at the end.
    PushTexturePath(UI_TEXTURE_FOLDER);
    context->mNextId = 1;
    context->mStartScreenId = -1;
    LoadUIFiles(context, folder);
    // Runs once all files are in, and before the start screen is shown.
    gUIManager->ValidateUI();
    // Without a STARTSCREEN tag in any file the id is still -1 and no screen is shown here.
    if (context->mStartScreenId != -1)
    {
        gUIManager->ShowScreenById(context->mStartScreenId, false);
    }
    PopTexturePath();
    return context;
}
