// Reading a battle script of the headless battle runner.
#include "battle_script.h"

#include "kernel/parser_file.h"
#include "kernel/report.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace
{
struct TOrderWord
{
    const char* word;
    eScriptOrder kind;
    u32 arguments; // at least
};

const TOrderWord ORDER_WORDS[] = {
    {"MOVE", eScriptMove, 2}, {"ATTACK", eScriptAttack, 2}, {"RUN", eScriptRun, 0},
    {"WALK", eScriptWalk, 0}, {"HALT", eScriptHalt, 0},
};

class CScriptReader
{
public:
    CScriptReader(const char* path) : mPath(path), mFile(path, true) {}

    void Read(TBattleScript* script)
    {
        CParserChunk* chunk = mFile.mGlobalChunk;
        script->map = Required(chunk, "MAP");
        script->seed = RequiredNumber(chunk, "SEED");
        script->ticks = RequiredNumber(chunk, "TICKS");
        script->checksumEvery = RequiredNumber(chunk, "CHECKSUMEVERY");
        for (std::string& army : script->armies)
        {
            army = Required(chunk, "ARMY");
        }
        while (ReadLine(chunk, "SQUAD"))
        {
            ReadSquad(script);
        }
        while (ReadLine(chunk, "ORDER"))
        {
            ReadOrder(script);
        }
        char* unused = nullptr;
        u32 count = 0;
        mFile.GetUnusedTags(chunk, &unused, &count);
        const bool extra = count > 0;
        const std::string first = extra ? unused : "";
        free(unused);
        if (extra)
        {
            FatalError("Battle script %s: the line %s is not understood", mPath, first.c_str());
        }
        if (script->checksumEvery == 0)
        {
            FatalError("Battle script %s: CHECKSUMEVERY must be at least 1", mPath);
        }
    }

private:
    const char* Required(CParserChunk* chunk, const char* tag)
    {
        const char* value = nullptr;
        if (!mFile.GetString(chunk, tag, &value) || value[0] == 0)
        {
            FatalError("Battle script %s: no %s line", mPath, tag);
        }
        return value;
    }

    u32 RequiredNumber(CParserChunk* chunk, const char* tag)
    {
        const char* value = Required(chunk, tag);
        return u32(Number(value, tag, 0, UINT32_MAX));
    }

    s64 Number(const char* text, const char* what, s64 lowest, s64 highest)
    {
        char* end = nullptr;
        errno = 0;
        const long long value = strtoll(text, &end, 10);
        if (end == text || *end != 0 || errno != 0 || value < lowest || value > highest)
        {
            FatalError("Battle script %s, line %u: %s \"%s\" is not a number from %lld to %lld",
                       mPath, mLine, what, text, static_cast<long long>(lowest),
                       static_cast<long long>(highest));
        }
        return value;
    }

    bool ReadLine(CParserChunk* chunk, const char* tag)
    {
        const char* value = nullptr;
        if (!mFile.GetString(chunk, tag, &value))
        {
            return false;
        }
        mLine = 0;
        for (u32 i = 0; i < chunk->mLineCount; ++i)
        {
            if (chunk->mLines[i].mValue == value)
            {
                mLine = chunk->mLines[i].mLine;
            }
        }
        mWords.clear();
        std::string text = value;
        for (char* word = strtok(text.data(), " \t"); word != nullptr;
             word = strtok(nullptr, " \t"))
        {
            mWords.push_back(word);
        }
        return true;
    }

    void NeedWords(size_t count, const char* tag)
    {
        if (mWords.size() < count)
        {
            FatalError("Battle script %s, line %u: %s needs %u values", mPath, mLine, tag,
                       static_cast<u32>(count));
        }
    }

    void ReadSquad(TBattleScript* script)
    {
        NeedWords(5, "SQUAD");
        TScriptSquad squad;
        squad.side = u32(Number(mWords[0].c_str(), "the side", 0, SCRIPT_SIDES - 1));
        squad.armySquad = u32(Number(mWords[1].c_str(), "the army squad", 0, 255));
        squad.tileX = s32(Number(mWords[2].c_str(), "the tile x", 0, 255));
        squad.tileY = s32(Number(mWords[3].c_str(), "the tile y", 0, 255));
        squad.facing = float(Number(mWords[4].c_str(), "the facing", 0, 359));
        script->squads.push_back(squad);
    }

    void ReadOrder(TBattleScript* script)
    {
        NeedWords(4, "ORDER");
        TScriptOrder order = {};
        order.tick = u32(Number(mWords[0].c_str(), "the tick", 0, UINT32_MAX));
        order.side = u32(Number(mWords[1].c_str(), "the side", 0, SCRIPT_SIDES - 1));
        order.armySquad = u32(Number(mWords[2].c_str(), "the army squad", 0, 255));
        order.line = mLine;
        const TOrderWord* word = nullptr;
        for (const TOrderWord& candidate : ORDER_WORDS)
        {
            if (strcmp(candidate.word, mWords[3].c_str()) == 0)
            {
                word = &candidate;
            }
        }
        if (word == nullptr)
        {
            FatalError("Battle script %s, line %u: no order is called %s", mPath, mLine,
                       mWords[3].c_str());
        }
        NeedWords(4 + word->arguments, word->word);
        order.kind = word->kind;
        if (word->arguments > 0)
        {
            order.a = s32(Number(mWords[4].c_str(), "the first value", 0, 255));
            order.b = s32(Number(mWords[5].c_str(), "the second value", 0, 255));
        }
        if (order.kind == eScriptMove && mWords.size() > 6)
        {
            order.shape = u32(Number(mWords[6].c_str(), "the line shape", 0, 255));
        }
        script->orders.push_back(order);
    }

    const char* mPath;
    CParserFile mFile;
    u32 mLine = 0;
    std::vector<std::string> mWords;
};
} // namespace

void ReadBattleScript(const char* path, TBattleScript* script)
{
    CScriptReader reader(path);
    reader.Read(script);
}
