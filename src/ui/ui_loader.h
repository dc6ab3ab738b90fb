// The UI definition files: every "*.TXT" file of "data\ui" is one screen, a chunked text file
// whose chunks are its controls. The first chunk is the screen root (it carries "LEVEL", and
// alone may carry "MODAL", "DPAD" and "STARTSCREEN"); every later chunk hangs under the chunk
// its "PARENT" names, an earlier one of the same file, or under the root. Chunk names are the
// control names: at most 31 characters, unique over all files in any case, kept upper case.
// Ids are given in load order over all files, from 1.
//
// LoadUI reads the folder with "DATA\UI\TEXTURES" as the texture folder, checks every
// control's commands against the registered screens, and shows the start screen. Every fault
// of a file is a fatal error naming the control and the file.
//
// The control classes are built by makers registered per type: the UI framework's own, and
// those of the subsystems above it (the campaign map, the squad display, the lobby, the movie
// display), which register theirs before the files are read. A type with no maker is refused
// as "IMEEDITBOX" is.
#pragma once

#include "kernel/types.h"
#include "platform/win32/messages.h"
#include "ui/ui_object.h"

class CParserChunk;
class CParserFile;

constexpr const char* UI_FOLDER = "data\\ui";
constexpr const char* UI_TEXTURE_FOLDER = "DATA\\UI\\TEXTURES";
constexpr float UI_DEFAULT_WHEEL_RADIUS = 10.0f;
constexpr u32 UI_DEFAULT_CONTROL_COLOUR = 0xffffffff;

struct TUILoadContext
{
    u32 mNextId;        // starts at 1
    s32 mStartScreenId; // -1: none
};

// What a control maker is given: the chunk to read its type keys from and the common keys
// already read.
struct TUIControlSetup
{
    CParserFile* file;
    CParserChunk* chunk;
    const char* path;
    const char* name; // upper case
    CUIObject* parent;
    u32 id;
    s32 x, y, width, height; // -1 when absent
    const char* texture;     // "FILE", or null
    const CWideString* text; // "STRING" from the string store, or null
    u32 colour;              // "COLOUR"
    s32 font;                // "FONT" as a font index
    s32 pressSound;          // "SFX"
    float radius;            // "RADIUS"
    bool firstPadControl;    // set by a maker whose control is its file's first pad control
};

// An area inside a control from the keys "<prefix>LEFT", "<prefix>TOP", "<prefix>WIDTH" and
// "<prefix>HEIGHT", each defaulting to the control's own "X", "Y", "WIDTH" and "HEIGHT".
struct TUIArea
{
    s32 left, top, width, height;
};
TUIArea ReadUIArea(const TUIControlSetup& setup, const char* prefix);

typedef CUIObject* (*TUIControlMaker)(TUIControlSetup& setup);
// Installs the maker of a type; null removes it.
void RegisterUIControlMaker(eUIType type, TUIControlMaker maker);

// Screen handler functions by name, for the "HANDLER" key.
void RegisterUIHandler(const char* name, TUIHandler handler);
// The handler of the name, any case, or null.
TUIHandler FindUIHandler(const char* name);
// Forgets every registered handler.
void ClearUIHandlers();

TUILoadContext* LoadUI(TUILoadContext* context, const char* folder);
void LoadUIFiles(TUILoadContext* context, const char* folder);
void ReadUIFile(TUILoadContext* context, const char* path);
