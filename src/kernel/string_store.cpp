// Loading string files into sets, lookups newest set first, and the duplicate report.
#include "kernel/string_store.h"

#include "kernel/csv.h"
#include "kernel/file_buffer.h"
#include "kernel/parser_file.h"
#include "kernel/report.h"
#include "kernel/tweak.h"
#include "kernel/user_file_hook.h"
#include "kernel/wide_string.h"

#include <cstdlib>
#include <cstring>

#include "platform/win32/win32.h"

// Turns UTF-16 string files into sets and answers tag lookups from them. A set keeps its file's
// bytes in memory: parsing cuts lines and fields in place, and the entries point into that text,
// so freeing a set ends its strings. Loading runs from LoadFolder or LoadText through AddSet to
// ParseSet, which calls NextLine and AddEntry for one line at a time, with mCursor and mEnd
// holding the reading position. GetString looks a tag up through FindEntry and falls back on one
// static buffer shared by all misses.
CStringStore* gStringStore = nullptr;
TStringErrorOwnerHook gStringErrorOwnerHook = nullptr;

namespace
{
// Compared after AddSet has joined the bytes low byte first, so a file must begin with the bytes
// FF FE to match.
constexpr char16_t BYTE_ORDER_MARK = 0xFEFF;
// Characters of a text shown in the duplicate report.
constexpr u32 DUPLICATE_TEXT_SHOWN = 31;
constexpr u32 MISSING_MESSAGE_SIZE = 512;
constexpr u32 NUMBERED_TAG_SIZE = 64;

char16_t gMissingString[MISSING_STRING_SIZE] = u"<Missing String>";

bool IsBlank(char16_t c)
{
    return c == ' ' || c == '\t';
}
bool IsLineEnd(char16_t c)
{
    return c == '\r' || c == '\n';
}

char16_t* SkipBlanks(char16_t* cursor)
{
    while (IsBlank(*cursor))
    {
        ++cursor;
    }
    return cursor;
}

bool HasComma(const char16_t* line)
{
    for (; *line != 0; ++line)
    {
        if (*line == ',')
        {
            return true;
        }
    }
    return false;
}

char16_t FoldCase(char16_t c)
{
    // Folds plain ASCII letters only ('b', 98, gives 66, 'B'); accented letters keep their case
    // and so compare as different.
    return (c >= 'a' && c <= 'z') ? static_cast<char16_t>(c - 32) : c;
}

bool WideEqualNoCase(const char16_t* a, const char16_t* b)
{
    // Testing a alone for the end is enough: if b ends first, its 0 differs from a's character and
    // stops the loop. The comparison after the loop then tells a full match from a prefix: "ab"
    // against "abc" stops at 0 against 'c' and gives false.
    for (; *a != 0 && FoldCase(*a) == FoldCase(*b); ++a, ++b)
    {
    }
    return FoldCase(*a) == FoldCase(*b);
}

void FreeSet(TStringSet& set)
{
    // The text is released with free, so the bytes given to AddSet must come from the C heap,
    // while the entry list comes from new. The entries' strings lie inside mText and are not freed
    // one by one.
    free(set.mText);
    delete set.mEntries;
    set.mText = nullptr;
    set.mEntries = nullptr;
}

void WriteDuplicateEntry(FILE* file, const TStringEntry& entry, const TStringSet& set)
{
    // Zero-filled and one element longer than the loop can write, so a text cut at 31 characters
    // still ends in a terminator.
    char16_t shown[DUPLICATE_TEXT_SHOWN + 1] = {};
    for (u32 i = 0; i < DUPLICATE_TEXT_SHOWN && entry.mString[i] != 0; ++i)
    {
        shown[i] = entry.mString[i];
    }
    char narrow[WIDE_TO_MULTIBYTE_BUFFER];
    fprintf(file, "%s : file %s\n", entry.mTag, set.mPath);
    fprintf(file, "\"%s\n", WideToMultiByte(shown, narrow));
}

void WriteDuplicatePair(FILE* file, const TStringEntry& a, const TStringSet& setA,
                        const TStringEntry& b, const TStringSet& setB)
{
    // Only a is tested: an entry whose text is empty or a lone "x" opens no pair, not even for a
    // repeated tag, though it can still be reported as b.
    if (a.mString[0] == 0 || (a.mString[0] == 'x' && a.mString[1] == 0))
    {
        return;
    }
    // The two tests are independent, so a pair alike in both tag and text is reported twice, once
    // under each heading.
    if (_stricmp(a.mTag, b.mTag) == 0)
    {
        fprintf(file, "DUP TAG\n");
        WriteDuplicateEntry(file, a, setA);
        WriteDuplicateEntry(file, b, setB);
    }
    if (WideEqualNoCase(a.mString, b.mString))
    {
        fprintf(file, "DUP STRING\n");
        WriteDuplicateEntry(file, a, setA);
        WriteDuplicateEntry(file, b, setB);
    }
}
} // namespace

CStringStore::CStringStore(const char* folder)
    : mSets(0, KERNEL_ARRAY_DEFAULT_STEP), mCursor(nullptr), mEnd(nullptr)
{
    LoadFolder(folder, STRING_SET_CORE);
}

CStringStore::~CStringStore()
{
    for (u32 i = 0; i < mSets.NumElements(); ++i)
    {
        FreeSet(mSets[i]);
    }
}

void CStringStore::LoadFolder(const char* folder, u32 setId)
{
    for (u32 n = 0; n < STRING_FILES_PER_FOLDER; ++n)
    {
        char path[MAX_PATH];
        if (_snprintf(path, sizeof(path), "%s\\Text%u.txt", folder, n) >= 0)
        {
            LoadFile(path, setId);
        }
    }
}

void CStringStore::Unload(u32 setId)
{
    // Runs backwards because RemoveAt moves the later sets down, which leaves the indexes still to
    // visit unchanged. The test comes before the decrement, so the unsigned index reaches 0
    // without wrapping and an empty list is passed over.
    for (u32 i = mSets.NumElements(); i-- > 0;)
    {
        if (mSets[i].mSetId == setId)
        {
            // TStringSet has no destructor, so its text and entry list must be released before the
            // set leaves the array.
            FreeSet(mSets[i]);
            mSets.RemoveAt(i);
        }
    }
}

void CStringStore::LoadFile(const char* path, u32 setId)
{
    u32 size = 0;
    // The padding of one character becomes the terminator AddSet relies on. A null result adds no
    // set; otherwise the bytes pass to AddSet, which keeps them.
    u8* bytes = ReadFileWithPadding(path, sizeof(char16_t), &size);
    if (bytes != nullptr)
    {
        AddSet(path, setId, bytes, size);
    }
}

void CStringStore::LoadText(const char* path, u32 setId, const void* bytes, u32 size)
{
    // calloc leaves the two bytes after the copy at zero, which is the padding AddSet expects. The
    // caller keeps its own bytes.
    u8* copy = static_cast<u8*>(calloc(static_cast<size_t>(size) + 2, 1));
    VASSERT(copy != nullptr && "Out of memory reading a string file");
    memcpy(copy, bytes, size);
    AddSet(path, setId, copy, size);
}

// Takes the zero-padded bytes (size + 2) as the set's text; the set is listed before it is
// parsed, so the store frees it however parsing ends.
void CStringStore::AddSet(const char* path, u32 setId, u8* bytes, u32 size)
{
    char16_t* text = reinterpret_cast<char16_t*>(bytes);
    // The bound is inclusive so that the padding is converted too: 6 bytes give characters 0 to 2
    // from the file and character 3 as the terminator. Working in place is possible because
    // character i covers exactly the two bytes it is built from.
    for (u32 i = 0; i <= size / 2; ++i)
    {
        text[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
    TStringSet& set = mSets[mSets.Add()];
    set.mSetId = setId;
    set.mText = text;
    set.mSize = size;
    set.mEntries = new KernelArray<TStringEntry>(STRING_ENTRIES_START, STRING_ENTRIES_STEP);
    _snprintf(set.mPath, sizeof(set.mPath), "%s", path);
    ParseSet(set);
}

void CStringStore::ParseSet(TStringSet& set)
{
    // An empty file is accepted without a byte-order mark and stays listed as a set with no
    // entries.
    if (set.mSize == 0)
    {
        return;
    }
    if (set.mSize < sizeof(char16_t) || set.mText[0] != BYTE_ORDER_MARK)
    {
        FatalError("Invalid text file, must be standard windows UNICODE: %s", set.mPath);
    }
    mCursor = set.mText + 1;
    // Points at the terminator, not past it, so NextLine may write a 0 there. An odd last byte is
    // left out: 7 bytes give 3 characters.
    mEnd = set.mText + set.mSize / 2;
    // Counts the lines NextLine cuts, not the line ends in the file: empty lines are passed over
    // along with the line before them and do not raise the number.
    for (u32 lineNumber = 1; mCursor < mEnd; ++lineNumber)
    {
        u32 length = 0;
        char16_t* line = NextLine(&length);
        AddEntry(set, line, length, lineNumber);
    }
}

// Cuts the next line out of the text in place: it ends at a carriage return or line feed (or
// the end of the text), and every run of them after it is passed over. "~" becomes a line
// feed, and trailing blanks, tabs and line ends are removed.
char16_t* CStringStore::NextLine(u32* length)
{
    char16_t* line = mCursor;
    while (mCursor < mEnd && !IsLineEnd(*mCursor))
    {
        ++mCursor;
    }
    char16_t* end = mCursor;
    // The run must be passed before the terminator is written at end: a 0 there would stop this
    // loop at once, and the next line would start on it.
    while (mCursor < mEnd && IsLineEnd(*mCursor))
    {
        ++mCursor;
    }
    *end = 0;
    // Done before the trim, so a "~" closing a line is removed as a line end, while one inside the
    // line stays as a line feed.
    for (char16_t* c = line; c < end; ++c)
    {
        if (*c == '~')
        {
            *c = '\n';
        }
    }
    while (end > line && (IsBlank(end[-1]) || IsLineEnd(end[-1])))
    {
        *--end = 0;
    }
    *length = static_cast<u32>(end - line);
    return line;
}

void CStringStore::AddEntry(TStringSet& set, char16_t* line, u32 length, u32 lineNumber)
{
    // Drops lines that cannot hold a tag and a text, without a message: "Hello" has no comma and
    // is ignored. A line trimmed down to nothing has length 0 and ends here too.
    if (length < 2 || !HasComma(line))
    {
        return;
    }
    char16_t* cursor = SkipBlanks(line);
    // Each call moves cursor on, so the tag has to be taken before the text. The blanks between
    // the two fields are skipped by hand, so they are not passed on as the start of the text.
    char16_t* tag = NextQuotedField(&cursor);
    cursor = SkipBlanks(cursor);
    char16_t* text = NextQuotedField(&cursor);
    u32 tagLength = WideLength(tag);
    // A tag of 31 characters fits with its terminator and one of 32 does not. Testing before Add
    // means no entry is begun for a tag that is too long.
    if (tagLength >= STRING_TAG_SIZE)
    {
        FatalError("Tag is too long at line %u, tags can only be up to %u characters", lineNumber,
                   STRING_TAG_SIZE - 1);
    }
    TStringEntry& entry = (*set.mEntries)[set.mEntries->Add()];
    // The inclusive bound copies the terminator as well. A character outside ASCII becomes "?", so
    // the tag keeps one byte per character and the length tested above still holds.
    for (u32 i = 0; i <= tagLength; ++i)
    {
        entry.mTag[i] = tag[i] < 0x80 ? static_cast<char>(tag[i]) : '?';
    }
    // Stored in upper case once, so FindEntry can upper-case the wanted tag and use a plain
    // strcmp.
    ParserStrUpper(entry.mTag);
    entry.mString = text;
}

TStringEntry* CStringStore::FindEntry(const char* tag)
{
    // The limit is STRING_TAG_SIZE; the assertion's text names it as a number.
    static_assert(STRING_TAG_SIZE == 32);
    // clang-format off
    VASSERT(strlen(tag)<32);
    // clang-format on
    char upper[STRING_TAG_SIZE];
    // Works on a copy, leaving the caller's tag as it was.
    _snprintf(upper, sizeof(upper), "%s", tag);
    ParserStrUpper(upper);
    for (u32 s = mSets.NumElements(); s-- > 0;)
    {
        KernelArray<TStringEntry>& entries = *mSets[s].mEntries;
        // A linear scan, so a miss compares the tag with the entries of all the sets. The entry
        // returned belongs to its set and is gone once that set is unloaded.
        for (u32 i = 0; i < entries.NumElements(); ++i)
        {
            if (strcmp(entries[i].mTag, upper) == 0)
            {
                return &entries[i];
            }
        }
    }
    return nullptr;
}

const char16_t* CStringStore::GetString(const char* tag)
{
    TStringEntry* entry = FindEntry(tag);
    if (entry != nullptr)
    {
        return entry->mString;
    }
    char message[MISSING_MESSAGE_SIZE];
    _snprintf(message, sizeof(message), "Missing string: %s", tag);
    if (gTweaks[eTweakDebugMode] != 0)
    {
        HWND owner = gStringErrorOwnerHook != nullptr ? gStringErrorOwnerHook() : nullptr;
        MessageBoxA(owner, message, "String Error", MB_OK);
    }
    u32 i = 0;
    for (; i + 1 < MISSING_STRING_SIZE && message[i] != 0; ++i)
    {
        // Going through u8 keeps a byte of 0x80 or more from being sign-extended: 0xE9 becomes
        // 0x00E9 and not 0xFFE9.
        gMissingString[i] = static_cast<u8>(message[i]);
    }
    gMissingString[i] = 0;
    return gMissingString;
}

const char16_t* CStringStore::GetNumberedString(const char* prefix, int number)
{
    char tag[NUMBERED_TAG_SIZE];
    // The number is written without padding: "IDS_DAY" and 3 give "IDS_DAY3". The buffer holds 64,
    // but the finished tag still has to meet FindEntry's limit of 31 characters.
    _snprintf(tag, sizeof(tag), "%s%d", prefix, number);
    return GetString(tag);
}

void CStringStore::WriteDuplicates(const char* name)
{
    char fileName[MAX_PATH];
    if (_snprintf(fileName, sizeof(fileName), "Dups_%s.txt", name) < 0)
    {
        return;
    }
    FILE* file = OpenKernelUserFile(fileName, "w");
    if (file == nullptr)
    {
        return;
    }
    for (u32 sa = 0; sa < mSets.NumElements(); ++sa)
    {
        const KernelArray<TStringEntry>& listA = *mSets[sa].mEntries;
        for (u32 a = 0; a < listA.NumElements(); ++a)
        {
            for (u32 sb = sa; sb < mSets.NumElements(); ++sb)
            {
                const KernelArray<TStringEntry>& listB = *mSets[sb].mEntries;
                // Starting at a + 1 within the same set keeps an entry from meeting itself and
                // visits each pair once. Sets of 2 and 3 entries give 1 + 6 + 3 = 10 pairs. A tag
                // found three times therefore gives three reports.
                for (u32 b = (sb == sa ? a + 1 : 0); b < listB.NumElements(); ++b)
                {
                    WriteDuplicatePair(file, listA[a], mSets[sa], listB[b], mSets[sb]);
                }
            }
        }
    }
    fclose(file);
}
