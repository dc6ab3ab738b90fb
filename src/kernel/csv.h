// CSV tables: the rule tables kept in a spreadsheet ("data\squads.csv" and the like) are read
// whole into memory and walked line by line. ReadCSVLine takes the next line out of the text,
// upper-cased, so every tag and value of a table compares in upper case; SplitCSVLine cuts a
// line into cells in place; NextCSVField cuts one field off a line. Double quotes let a cell
// hold commas.
#pragma once

#include "kernel/report.h"
#include "kernel/types.h"

// The line buffer size of the table readers.
constexpr u32 CSV_LINE_BUFFER = 4096;
// Spare cell pointers allocated beyond what a line needs.
constexpr u32 CSV_CELL_STEP = 32;

// The cells of the last split line: pointers into that line's buffer, valid until it is reused.
struct TCSVRow
{
    u32 mCellCapacity = 0;
    u32 mCellCount = 0;
    char** mCells = nullptr;
};

// Copies the line at the cursor, upper-cased, into line (a line holds at most maxLength - 1
// characters; a longer one is fatal). Returns the start of the next line, empty lines passed
// over, or null when no text follows; the line just read is in the buffer either way.
const char* ReadCSVLine(const char* cursor, char* line, u32 maxLength);

// Splits the line in place into the row's cells: commas outside double quotes separate cells, a
// cell that begins with a quote loses its quotes, and blanks around each cell are trimmed.
void SplitCSVLine(char* line, TCSVRow& row);

// Frees the row's cell array; the row is empty afterwards.
void FreeCSVCells(TCSVRow& row);

// Cuts the field at the cursor: up to a comma or line feed outside double quotes, or the end of
// the text; a field that begins with a quote is the text inside the quotes. Returns the field
// and leaves the cursor behind its separator (on the end of the text when it has none).
char* NextCSVField(char** cursor);

// The field reader for both narrow CSV lines and the wide lines of the string files.
template <typename TChar> TChar* NextQuotedField(TChar** cursor)
{
    TChar* field = *cursor;
    TChar* at = field;
    int inQuotes = 0;
    for (;;)
    {
        if (*at == '"')
        {
            VASSERT(inQuotes <= 1);
            *at = 0;
            ++at;
            if (inQuotes++ == 0)
            {
                field = at;
            }
            continue;
        }
        if (*at == 0)
        {
            break;
        }
        if ((*at == ',' || *at == '\n') && inQuotes != 1)
        {
            *at = 0;
            ++at;
            break;
        }
        ++at;
    }
    *cursor = at;
    return field;
}
