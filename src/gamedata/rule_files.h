// The toolkit of the rule-file readers (squads, skills, addons, cards, banners, stats): the CSV
// rule tables read whole and walked line by line with their line numbers (CRuleTable), the cells
// of a split line (CCSVCells), the texture folder a reader loads its pictures from
// (CTextureFolderScope), the splitting of a cell into parameters, and the check of names that
// become parts of file paths. They share one file because only those readers use them, and each
// reader uses most of them together.
#pragma once

#include "kernel/csv.h"
#include "kernel/string_stuff.h"
#include "kernel/types.h"

class CParserChunk;

// A CSV rule table ("data\squads.csv", "data\skills.CSV"): the whole file in memory and the walk
// over its lines, each upper-cased by the CSV line reader; empty lines are passed over.
class CRuleTable
{
public:
    // Reads the file; Text() is null when it cannot be read.
    explicit CRuleTable(const char* path);
    ~CRuleTable();
    CRuleTable(const CRuleTable&) = delete;
    CRuleTable& operator=(const CRuleTable&) = delete;

    // The file's text, null when it could not be read.
    const char* Text() const { return mText; }
    // Reads the next line into line (CSV_LINE_BUFFER bytes) and returns whether more text
    // follows it, as the line reader does: the last line is read by the call that returns false.
    bool ReadLine(char* line);
    // The line number in the file of the line read last, from 1.
    u32 LineNumber() const { return mLineNumber; }
    // Reads the title line, which is passed over, and the tag line into tagLine. A file that
    // could not be read, or that ends before its first data line, fails the assertion of the
    // table's own text for that fault.
    void ReadHeader(char* tagLine, const char* missingFile, const char* noFirstLine,
                    const char* noTagLine);

    const char* mPath;

private:
    char* mText;
    const char* mWalk;
    const char* mCounted; // the line feeds before this are counted in mLineNumber
    u32 mLineNumber;
};

// The cells of a split CSV line, freed when the holder goes.
class CCSVCells
{
public:
    CCSVCells() = default;
    ~CCSVCells() { FreeCSVCells(mRow); }
    CCSVCells(const CCSVCells&) = delete;
    CCSVCells& operator=(const CCSVCells&) = delete;

    void Split(char* line) { SplitCSVLine(line, mRow); }
    u32 Count() const { return mRow.mCellCount; }
    char* operator[](u32 index) const { return mRow.mCells[index]; }

private:
    TCSVRow mRow;
};

// A texture folder pushed for the life of the object.
class CTextureFolderScope
{
public:
    explicit CTextureFolderScope(const char* folder);
    ~CTextureFolderScope();
    CTextureFolderScope(const CTextureFolderScope&) = delete;
    CTextureFolderScope& operator=(const CTextureFolderScope&) = delete;
};

// The index of the first of count names equal to name without regard to case, or -1.
int FindNameInList(const char* name, const char* const* names, int count);

// Splits text in place at commas, blanks, tabs and line ends into parameters; stores at most
// capacity of them and returns how many there were.
u32 SplitParameters(char* text, char** parameters, u32 capacity);

// Stops the program, naming the file and the line, when the name may not stand in a path (so
// that a data file cannot reach files outside the data folder).
void RequirePlainFileName(const char* name, const char* file, u32 line);

// The file line of a value a chunked-file lookup returned; 0 when it is not one of the chunk's.
u32 ChunkValueLine(const CParserChunk* chunk, const char* value);
