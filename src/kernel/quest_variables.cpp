// The quest variables of a campaign in its saves, and the report on quest variables that no
// prerequisite tests or no result changes. The quest manager marks each variable's usage bits
// while it compiles the quests; the report only reads them.
#include "kernel/parser_file.h"
#include "kernel/report.h"
#include "kernel/script_helper.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win32/crt.h"

namespace
{
// Variables the running game creates itself ("$$PLAYED_", "$$WON_" ...) carry this prefix.
const char* const RUNTIME_VARIABLE_PREFIX = "$$";

// The report line for a usage word; null for a variable both tested and altered.
const char* UsageLine(u4 usage, const char* name)
{
    switch (usage)
    {
    case 0:
        return "QUEST:  Variable (%s) is unused\n";
    case SCRIPT_USAGE_TESTED:
        return "QUEST:  Variable (%s) is a Prereq without being altered\n";
    case SCRIPT_USAGE_ALTERED:
        return "QUEST:  Variable (%s) is a Result without being tested\n";
    case SCRIPT_USAGE_TESTED | SCRIPT_USAGE_ALTERED:
        return nullptr;
    default:
        FatalError("Invalid Quest Variable check value for %s", name);
    }
}
} // namespace

void CScriptHelper::SaveQuestVariables(FILE* file)
{
    for (u32 i = 0; i < mVars.NumElements(); ++i)
    {
        fprintf(file, "[QV_%d]\n", static_cast<int>(i));
        fprintf(file, "%s %s\n", "NAME", mVars[i].name);
        fprintf(file, "%s %d\n", "VALUE", mVars[i].value);
    }
}

void CScriptHelper::LoadQuestVariables(CParserFile* file)
{
    for (int n = 0;; ++n)
    {
        char chunkName[PARSER_FILE_MAX_NAME];
        _snprintf(chunkName, sizeof(chunkName), "QV_%d", n);
        CParserChunk* chunk = file->FindChunk(chunkName);
        if (chunk == nullptr)
        {
            return;
        }
        const char* name = nullptr;
        if (!file->GetString(chunk, "NAME", &name))
        {
            LogWarning("Quest variable entry %s has no name; skipped", chunkName);
            continue;
        }
        if (strlen(name) >= SCRIPT_MAX_NAME)
        {
            LogWarning("Quest variable name %s is too long (at most %u characters); skipped", name,
                       SCRIPT_MAX_NAME - 1);
            continue;
        }
        TScriptVariable* variable = FindVariable(name, false);
        if (variable == nullptr && strncmp(name, RUNTIME_VARIABLE_PREFIX, 2) == 0)
        {
            variable = FindVariable(name, true);
        }
        if (variable == nullptr)
        {
            LogWarning("Failed to find var %s on loading", name);
            continue;
        }
        file->GetInt(chunk, "VALUE", &variable->value);
    }
}

char* CScriptHelper::CheckQuestVariables()
{
    std::string report;
    for (u32 i = 0; i < mVars.NumElements(); ++i)
    {
        const char* line = UsageLine(mVars[i].usage, mVars[i].name);
        if (line != nullptr)
        {
            char text[SCRIPT_MAX_NAME + 64];
            _snprintf(text, sizeof(text), line, mVars[i].name);
            report += text;
        }
    }
    if (report.empty())
    {
        return nullptr;
    }
    char* result = static_cast<char*>(malloc(report.size() + 1));
    VASSERT(result && "Out of memory for the quest report");
    memcpy(result, report.c_str(), report.size() + 1);
    return result;
}
