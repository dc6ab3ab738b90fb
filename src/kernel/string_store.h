// The localised string store: every text the player reads is a tag ("IDS_FIRST_RUN") looked up
// here. Texts come in sets loaded from a folder's "Text0.txt" to "Text63.txt": set 0 is the
// core texts of "data\text", set 1 the texts of the current campaign, loaded and unloaded with
// the campaign. A lookup searches the newest set first, so a campaign overrides the core texts
// and a higher-numbered file overrides a lower one; within one file the first line of a tag
// wins. A missing tag never stops the program: it reads "Missing string: " and the tag.
//
// A string file is UTF-16 little-endian with the byte-order mark, one line per text: the tag, a
// comma, the text. A field may be quoted, which lets it hold commas and "~", the line break
// (outside quotes a "~" ends the text). Tags have at most 31 characters and match in any case.
// Entries point into the file's text as read, so a set's texts live until it is unloaded.
#pragma once

#include "kernel/kernel_array.h"
#include "kernel/types.h"
#include "platform/win32/win32_types.h"

// Size of a tag with its terminator.
constexpr u32 STRING_TAG_SIZE = 32;
// The folder numbers "Text%d.txt" runs through.
constexpr u32 STRING_FILES_PER_FOLDER = 64;
// A set's entry list: its first room and its step.
constexpr u32 STRING_ENTRIES_START = 2048;
constexpr u32 STRING_ENTRIES_STEP = 1024;
// Characters of the missing-string buffer.
constexpr u32 MISSING_STRING_SIZE = 256;

// The ids of the two string sets.
constexpr u32 STRING_SET_CORE = 0;
constexpr u32 STRING_SET_CAMPAIGN = 1;

struct TStringEntry
{
    char mTag[STRING_TAG_SIZE]; // upper case
    const char16_t* mString;
};

struct TStringSet
{
    u32 mSetId;
    char16_t* mText; // the whole file, with a terminating 0 character
    u32 mSize;       // the file's size in bytes
    KernelArray<TStringEntry>* mEntries;
    char mPath[MAX_PATH];
};

class CStringStore
{
public:
    KernelArray<TStringSet> mSets; // in load order
    char16_t* mCursor;             // reading position in the file being parsed
    char16_t* mEnd;

    // Creates the store and loads the folder as set 0.
    explicit CStringStore(const char* folder);
    ~CStringStore();
    CStringStore(const CStringStore&) = delete;
    CStringStore& operator=(const CStringStore&) = delete;

    // Loads each existing "%s\Text%d.txt" of the folder as a set with the id.
    void LoadFolder(const char* folder, u32 setId);
    // Removes every set with the id; the others keep their order.
    void Unload(u32 setId);
    // Parses the bytes of one string file (path names it in messages) as a new set.
    void LoadText(const char* path, u32 setId, const void* bytes, u32 size);

    // The text of the tag, or the missing-string text (valid until the next miss).
    const char16_t* GetString(const char* tag);
    // The text of the tag formed with "%s%d".
    const char16_t* GetNumberedString(const char* prefix, int number);
    TStringEntry* FindEntry(const char* tag);

    // Writes the report of repeated tags and texts, "Dups_%s.txt", to the per-user folder.
    void WriteDuplicates(const char* name);

private:
    void LoadFile(const char* path, u32 setId);
    void AddSet(const char* path, u32 setId, u8* bytes, u32 size);
    void ParseSet(TStringSet& set);
    char16_t* NextLine(u32* length);
    void AddEntry(TStringSet& set, char16_t* line, u32 length, u32 lineNumber);
};

extern CStringStore* gStringStore;

// The owner window of the "String Error" message box; the shell installs a hook that gives its
// main window. Without one the box has no owner.
typedef HWND (*TStringErrorOwnerHook)();
extern TStringErrorOwnerHook gStringErrorOwnerHook;
