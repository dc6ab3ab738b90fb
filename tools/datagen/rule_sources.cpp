// Reading the rule files of the sources for the rule asset generators.
#include "rule_sources.h"

#include "kernel/csv.h"
#include "kernel/parser_file.h"

#include <sstream>

namespace
{
std::string UpperWord(const char* text)
{
    std::string word;
    std::istringstream(text) >> word;
    ParserStrUpper(word.data());
    return word;
}

bool ReadSource(const TDataGenContext& context, const char* name, std::string* text)
{
    return ReadSourceFile(context.mSource / "data" / name, text) ||
           DataGenError(std::string("cannot read data/") + name);
}
} // namespace

// The game's own CSV reader takes the lines, so the cells are what the rule tables will read.
bool ReadRuleTable(const TDataGenContext& context, const char* name,
                   std::vector<std::vector<std::string>>* rows)
{
    std::string text;
    if (!ReadSource(context, name, &text))
    {
        return false;
    }
    std::vector<char> line(CSV_LINE_BUFFER);
    TCSVRow row;
    for (const char* cursor = text.c_str(); cursor != nullptr && *cursor != 0;)
    {
        cursor = ReadCSVLine(cursor, line.data(), CSV_LINE_BUFFER);
        if (line[0] != 0)
        {
            SplitCSVLine(line.data(), row);
            rows->emplace_back(row.mCells, row.mCells + row.mCellCount);
        }
    }
    FreeCSVCells(row);
    return rows->size() >= 2 || DataGenError(std::string("data/") + name + " has no tag line");
}

int RuleColumn(const std::vector<std::string>& tags, const char* tag)
{
    for (size_t i = 0; i < tags.size(); ++i)
    {
        if (tags[i] == tag)
        {
            return int(i);
        }
    }
    return -1;
}

std::string TRuleChunk::Value(const char* tag) const
{
    for (const auto& [name, value] : mValues)
    {
        if (name == tag)
        {
            return value;
        }
    }
    return "";
}

// The game's own chunked-file reader takes the file, so the chunks are what the game will read.
bool ReadRuleChunks(const TDataGenContext& context, const char* name,
                    std::vector<TRuleChunk>* chunks)
{
    const std::string path = (context.mSource / "data" / name).string();
    CParserFile file(path.c_str(), false);
    if (!file.mOpened)
    {
        return DataGenError(std::string("cannot read data/") + name);
    }
    for (int i = 0; i < file.GetChunkCount(); ++i)
    {
        const CParserChunk* chunk = file.GetChunk(i);
        TRuleChunk& out = chunks->emplace_back(TRuleChunk{UpperWord(chunk->mName), {}});
        for (u32 line = 0; line < chunk->mLineCount; ++line)
        {
            const TParserLine& record = chunk->mLines[line];
            out.mValues.emplace_back(record.mTag, UpperWord(record.mValue));
        }
    }
    return true;
}
