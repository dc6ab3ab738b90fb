// Reading the rule files of the sources for the rule asset generators.
#include "rule_sources.h"

#include <cctype>
#include <sstream>

namespace
{
std::string Upper(std::string text)
{
    for (char& c : text)
    {
        c = char(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

// The cells of one CSV line; quotes let a cell hold commas.
std::vector<std::string> SplitCsv(const std::string& line)
{
    std::vector<std::string> cells(1);
    bool quoted = false;
    for (char c : line)
    {
        if (c == '"')
        {
            quoted = !quoted;
        }
        else if (c == ',' && !quoted)
        {
            cells.emplace_back();
        }
        else if (c != '\r')
        {
            cells.back() += c;
        }
    }
    return cells;
}

bool ReadSource(const TDataGenContext& context, const char* name, std::string* text)
{
    return ReadSourceFile(context.mSource / "data" / name, text) ||
           DataGenError(std::string("cannot read data/") + name);
}
} // namespace

bool ReadRuleTable(const TDataGenContext& context, const char* name,
                   std::vector<std::vector<std::string>>* rows)
{
    std::string text;
    if (!ReadSource(context, name, &text))
    {
        return false;
    }
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
    {
        if (!line.empty() && line != "\r")
        {
            rows->push_back(SplitCsv(Upper(line)));
        }
    }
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

bool ReadRuleChunks(const TDataGenContext& context, const char* name,
                    std::vector<TRuleChunk>* chunks)
{
    std::string text;
    if (!ReadSource(context, name, &text))
    {
        return false;
    }
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
    {
        std::istringstream words(Upper(line.substr(0, line.find('/'))));
        std::string tag, value;
        words >> tag >> value;
        if (tag.size() > 2 && tag[0] == '[')
        {
            chunks->push_back({tag.substr(1, tag.find(']') - 1), {}});
        }
        else if (!tag.empty() && !chunks->empty())
        {
            chunks->back().mValues.emplace_back(tag, value);
        }
    }
    return true;
}
