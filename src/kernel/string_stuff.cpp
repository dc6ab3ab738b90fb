// Line reading and small text helpers.
#include "kernel/string_stuff.h"

#include "kernel/report.h"

#include <cstring>

namespace
{
// True for a line that ReadLine passes over: blanks only, or a "//" comment.
bool IsSkippedLine(const char* buffer)
{
    const char* cursor = buffer;
    while (*cursor == ' ')
    {
        ++cursor;
    }
    // The second character is read only after a first "/", so an empty string is never read past
    // its terminator.
    return *cursor == '\n' || (cursor[0] == '/' && cursor[1] == '/');
}
} // namespace

bool ReadLine(FILE* f, char* buffer)
{
    VASSERT(f != NULL);
    for (;;)
    {
        // At the end of the file fgets leaves the buffer alone, so clearing it first gives the
        // code below an empty string and not the previous line. A last line without a newline
        // still returns true; false comes on the next call.
        buffer[0] = 0;
        bool ended = fgets(buffer, READ_LINE_BUFFER, f) == nullptr;
        // Must precede IsSkippedLine, which steps over spaces only: a comment indented with a tab
        // is recognised because the tab is already a blank.
        for (char* cursor = buffer; *cursor != 0; ++cursor)
        {
            if (*cursor == '\t')
            {
                *cursor = ' ';
            }
        }
        bool skipped = IsSkippedLine(buffer);
        if (ended)
        {
            if (skipped)
            {
                buffer[0] = 0;
            }
            return false;
        }
        if (!skipped)
        {
            return true;
        }
    }
}

void StrUpper(char* text)
{
    for (; *text != 0; ++text)
    {
        if (*text >= 'a' && *text <= 'z')
        {
            *text = static_cast<char>(*text - 'a' + 'A');
        }
    }
}

int FindStringInTable(const char* name, const char* table, u32 count, u32 stride)
{
    for (u32 i = 0; i < count; ++i)
    {
        if (strcmp(name, table + static_cast<size_t>(i) * stride) == 0)
        {
            return static_cast<int>(i);
        }
    }
    return STRING_NOT_IN_TABLE;
}

bool IsPlainFileName(const char* name)
{
    // The ".." is looked for anywhere, so "a..b" is refused as well.
    return strchr(name, '\\') == nullptr && strchr(name, '/') == nullptr &&
           strstr(name, "..") == nullptr;
}
