// The rule-file helpers.
#include "gamedata/rule_files.h"

#include "engine/texture_cache.h"
#include "kernel/file_buffer.h"
#include "kernel/parser_file.h"
#include "kernel/report.h"

#include <cstdlib>
#include <cstring>

#include "platform/win32/crt.h"

namespace
{
// Walks a CSV rule table held whole in memory and gives the rule readers small helpers for names,
// parameters and line positions. A CRuleTable is read strictly forwards: the constructor loads the
// text, ReadHeader takes the first two lines, and ReadLine moves mWalk on until it turns null.
constexpr const char* PARAMETER_SEPARATORS = ", \t\r\n";

u32 CountLineFeeds(const char* from, const char* to)
{
    u32 count = 0;
    for (; from < to; ++from)
    {
        count += *from == '\n' ? 1 : 0;
    }
    return count;
}
} // namespace

CRuleTable::CRuleTable(const char* path)
    : mPath(path), mText(nullptr), mWalk(nullptr), mCounted(nullptr), mLineNumber(1)
{
    u32 size = 0;
    mText = reinterpret_cast<char*>(ReadFileWithPadding(path, 1, &size));
    mWalk = mText;
    mCounted = mText;
}

CRuleTable::~CRuleTable()
{
    free(mText);
}

bool CRuleTable::ReadLine(char* line)
{
    // mWalk is null after the last line and also when the file could not be read, so callers stop
    // once false comes back.
    VASSERT(mWalk != nullptr && "No line is left in the table");
    // Counting lags one call behind: feeds passed by the previous read are added before mWalk
    // moves, which keeps LineNumber() on the line just read.
    mLineNumber += CountLineFeeds(mCounted, mWalk);
    mCounted = mWalk;
    mWalk = ReadCSVLine(mWalk, line, CSV_LINE_BUFFER);
    return mWalk != nullptr;
}

CTextureFolderScope::CTextureFolderScope(const char* folder)
{
    PushTexturePath(folder);
}

CTextureFolderScope::~CTextureFolderScope()
{
    PopTexturePath();
}

void CRuleTable::ReadHeader(char* tagLine, const char* missingFile, const char* noFirstLine,
                            const char* noTagLine)
{
    if (mText == nullptr)
    {
        AssertFailed(missingFile, __FILE__, __LINE__);
    }
    if (!ReadLine(tagLine))
    {
        AssertFailed(noFirstLine, __FILE__, __LINE__);
    }
    if (!ReadLine(tagLine))
    {
        AssertFailed(noTagLine, __FILE__, __LINE__);
    }
}

int FindNameInList(const char* name, const char* const* names, int count)
{
    for (int i = 0; i < count; ++i)
    {
        if (_stricmp(names[i], name) == 0)
        {
            return i;
        }
    }
    return -1;
}

u32 SplitParameters(char* text, char** parameters, u32 capacity)
{
    u32 count = 0;
    char* state = nullptr;
    // The parameters point into text, which must outlive them; a run of separators counts as one,
    // so "A, B" gives two.
    for (char* word = strtok_r(text, PARAMETER_SEPARATORS, &state); word != nullptr;
         word = strtok_r(nullptr, PARAMETER_SEPARATORS, &state))
    {
        // Words past capacity are still counted: four words with capacity 3 store three and return
        // 4.
        if (count < capacity)
        {
            parameters[count] = word;
        }
        ++count;
    }
    return count;
}

void RequirePlainFileName(const char* name, const char* file, u32 line)
{
    if (!IsPlainFileName(name))
    {
        FatalError("The name %s in %s line %u may not hold \\, / or .. (it names a file)", name,
                   file, line);
    }
}

u32 ChunkValueLine(const CParserChunk* chunk, const char* value)
{
    for (u32 i = 0; i < chunk->mLineCount; ++i)
    {
        // Compares addresses, not characters, so an equal copy of the value gives 0.
        if (chunk->mLines[i].mValue == value)
        {
            return chunk->mLines[i].mLine;
        }
    }
    return 0;
}
