// Line reading and splitting of CSV tables.
#include "kernel/csv.h"

#include "kernel/string_stuff.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace
{
// Turns CSV text into cells that stay in the caller's line buffer. ReadCSVLine copies out one
// line; SplitCSVLine counts its cells, makes the pointer array large enough, cuts at the commas
// and then cleans each cell. Counting and cutting must follow the same quote rule, since the count
// alone sizes the array that cutting fills.
bool IsLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

// Cells counted with the quote rule: each double quote switches between inside and outside.
u32 CountCells(const char* line, bool* inQuotes)
{
    u32 count = 1;
    *inQuotes = false;
    for (; *line != 0; ++line)
    {
        if (*line == '"')
        {
            *inQuotes = !*inQuotes;
        }
        else if (*line == ',' && !*inQuotes)
        {
            ++count;
        }
    }
    return count;
}

// Writes a 0 over each separating comma, so "a,,b" becomes three cells with an empty one in the
// middle.
void CutCells(char* line, TCSVRow& row)
{
    bool inQuotes = false;
    u32 cell = 0;
    row.mCells[cell++] = line;
    for (; *line != 0; ++line)
    {
        if (*line == '"')
        {
            inQuotes = !inQuotes;
        }
        else if (*line == ',' && !inQuotes)
        {
            *line = 0;
            row.mCells[cell++] = line + 1;
        }
    }
}

// Unquotes and trims one cell; returns its new start.
char* CleanCell(char* cell)
{
    if (*cell == '"')
    {
        ++cell;
        char* closing = strchr(cell, '"');
        if (closing == nullptr)
        {
            FatalError("Failed to find closing \" in string %s", cell);
        }
        // The first quote after the opening one must end the cell: even a blank behind it is
        // fatal.
        if (closing[1] != 0)
        {
            FatalError("Found  in string %s but not at the end...", cell);
        }
        *closing = 0;
    }
    // Blanks that stood inside the quotes go too, as the quotes are already off. The u8 cast keeps
    // characters above 127 within the range isspace accepts.
    for (size_t length = strlen(cell); length > 0 && isspace(static_cast<u8>(cell[length - 1]));
         --length)
    {
        cell[length - 1] = 0;
    }
    while (*cell != 0 && isspace(static_cast<u8>(*cell)))
    {
        ++cell;
    }
    return cell;
}
} // namespace

const char* ReadCSVLine(const char* cursor, char* line, u32 maxLength)
{
    u32 length = 0;
    while (cursor[length] != 0 && !IsLineEnd(cursor[length]))
    {
        ++length;
    }
    // An equal length is fatal too, because the closing 0 needs a place.
    if (length >= maxLength)
    {
        FatalError("Trying to read too long a line from a CSV file...");
    }
    memcpy(line, cursor, length);
    line[length] = 0;
    cursor += length;
    while (IsLineEnd(*cursor))
    {
        ++cursor;
    }
    StrUpper(line);
    return *cursor != 0 ? cursor : nullptr;
}

void SplitCSVLine(char* line, TCSVRow& row)
{
    bool unclosed = false;
    u32 count = CountCells(line, &unclosed);
    if (unclosed)
    {
        FatalError("Failed to close a string - or something.  It's a bad line:\n%s", line);
    }
    if (row.mCellCapacity < count)
    {
        // The old pointers are not needed, so nothing is copied over. A first line of 10 cells
        // makes room for 42, which later lines reuse.
        free(row.mCells);
        row.mCellCapacity = count + CSV_CELL_STEP;
        row.mCells = static_cast<char**>(malloc(row.mCellCapacity * sizeof(char*)));
        VASSERT(row.mCells != nullptr && "Out of memory splitting a CSV line");
    }
    row.mCellCount = count;
    CutCells(line, row);
    for (u32 i = 0; i < count; ++i)
    {
        row.mCells[i] = CleanCell(row.mCells[i]);
    }
}

void FreeCSVCells(TCSVRow& row)
{
    free(row.mCells);
    row.mCells = nullptr;
    row.mCellCapacity = 0;
    row.mCellCount = 0;
}

char* NextCSVField(char** cursor)
{
    return NextQuotedField(cursor);
}
