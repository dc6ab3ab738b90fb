// Reading a battle script of the headless battle runner. The file is read as an outside file: a
// fault of its form, like a bad value of a line, refuses the script with the line's number and
// what is wrong, and nothing is given to the runner.
#include "battle_script.h"

#include "kernel/parser_file.h"
#include "kernel/report.h"
#include "kernel/tweak.h"

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// Limit of one formatted message, with its closing zero; Fail cuts longer text instead of
// overflowing.
constexpr u32 PROBLEM_SIZE = 512;

// One order name a script may use. The argument count covers only the words after the name, so
// ReadOrder adds the four words up to and including it: MOVE needs 4 + 2 = 6.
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

// Reads one script in a single pass: Read takes the required lines, ReadRest checks them and takes
// the repeated and optional ones. Each failing step goes through Fail, which writes the problem
// and returns false, and that false is handed straight up. The script is filled as reading goes
// on, so after a failure it may be half filled and must not be used.
class CScriptReader
{
public:
    CScriptReader(const char* path, std::string* problem)
        : mPath(path), mFile(path, false, eParserOutsideFile), mProblem(problem)
    {
    }

    bool Read(TBattleScript* script)
    {
        script->path = mPath;
        if (!mFile.mOpened)
        {
            return Fail(0, "the file cannot be read");
        }
        if (mFile.HasFault())
        {
            return Fail(0, "%s", mFile.mFault);
        }
        CParserChunk* chunk = mFile.mGlobalChunk;
        if (!Required(chunk, "MAP", &script->map) ||
            !RequiredNumber(chunk, "SEED", &script->seed) ||
            !RequiredNumber(chunk, "TICKS", &script->ticks) ||
            !RequiredNumber(chunk, "CHECKSUMEVERY", &script->checksumEvery))
        {
            return false;
        }
        // ARMY lines carry no side number: the first one found is side 0's and the second side
        // 1's. A script with just one fails on the second pass as having no ARMY line.
        for (u32 side = 0; side < SCRIPT_SIDES; ++side)
        {
            if (!Required(chunk, "ARMY", &script->armies[side]))
            {
                return false;
            }
            // Copied now because the next value read overwrites mLine.
            script->armyLines[side] = mLine;
            if (!IsDataFolderPath(script->armies[side]))
            {
                return Fail(mLine, "the army file %s is not a path inside the data folder",
                            script->armies[side].c_str());
            }
        }
        return ReadRest(chunk, script);
    }

private:
    bool ReadRest(CParserChunk* chunk, TBattleScript* script)
    {
        // These checks run after the ARMY lines have moved mLine on, so each uses the line number
        // saved when its own value was read.
        if (!IsPlainMapName(script->map))
        {
            return Fail(mMapLine, "the map %s is not a plain map name", script->map.c_str());
        }
        if (script->ticks == 0 || script->ticks > MAX_SCRIPT_TICKS)
        {
            return Fail(mTicksLine, "TICKS must be from 1 to %u", MAX_SCRIPT_TICKS);
        }
        if (script->checksumEvery == 0)
        {
            return Fail(mChecksumLine, "CHECKSUMEVERY must be at least 1");
        }
        // Lines are gathered by tag, not by their place in the file, so a SQUAD written below an
        // ORDER is still read first. Each loop ends when its tag has no line left, or at the first
        // bad line.
        while (ReadLine(chunk, "TWEAK"))
        {
            if (!ReadTweak(script))
            {
                return false;
            }
        }
        while (ReadLine(chunk, "SQUAD"))
        {
            if (!ReadSquad(script))
            {
                return false;
            }
        }
        while (ReadLine(chunk, "ORDER"))
        {
            if (!ReadOrder(script))
            {
                return false;
            }
        }
        if (!ReadMission(chunk, script))
        {
            return false;
        }
        // This must come after all other reading, since whatever nothing asked for counts as not
        // understood: a misspelt tag, or a third ARMY line.
        char* unused = nullptr;
        u32 count = 0;
        mFile.GetUnusedTags(chunk, &unused, &count);
        // Copied before the list is freed, because the message below still needs the text.
        const std::string first = count > 0 ? unused : "";
        free(unused);
        if (count > 0)
        {
            return Fail(FirstUnusedLine(chunk), "the line %s is not understood", first.c_str());
        }
        for (const TScriptOrder& order : script->orders)
        {
            // Ticks count from 0, so with TICKS 2400 an order at 2399 is still given and one at
            // 2400 gets the warning. The subtraction below cannot wrap, as TICKS 0 was refused
            // above.
            if (order.tick >= script->ticks)
            {
                LogWarning("Battle script %s, line %u: the order at tick %u comes after the last "
                           "tick, %u, and is never given",
                           mPath, order.line, order.tick, script->ticks - 1);
            }
        }
        return true;
    }

    bool Fail(u32 line, const char* format, ...) __attribute__((format(printf, 3, 4)))
    {
        char text[PROBLEM_SIZE];
        va_list args;
        va_start(args, format);
        vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        // Twice the size, so that even a full text of 511 characters leaves 512 for the path and
        // the words before it.
        char whole[PROBLEM_SIZE + PROBLEM_SIZE];
        if (line != 0)
        {
            snprintf(whole, sizeof(whole), "Battle script %s, line %u: %s", mPath, line, text);
        }
        else
        {
            snprintf(whole, sizeof(whole), "Battle script %s: %s", mPath, text);
        }
        *mProblem = whole;
        return false;
    }

    // The file line of a value the file handed out.
    static u32 LineOf(const CParserChunk* chunk, const char* value)
    {
        for (u32 i = 0; i < chunk->mLineCount; ++i)
        {
            // Compares addresses, not text, so two lines with equal text keep their own numbers.
            // The value must therefore be the pointer GetString gave, never a copy.
            if (chunk->mLines[i].mValue == value)
            {
                return chunk->mLines[i].mLine;
            }
        }
        return 0;
    }

    // Meaningful only once every known tag has been read; before that, lines still waiting their
    // turn would look unused too.
    static u32 FirstUnusedLine(const CParserChunk* chunk)
    {
        for (u32 i = 0; i < chunk->mLineCount; ++i)
        {
            if (!chunk->mLines[i].mUsed)
            {
                return chunk->mLines[i].mLine;
            }
        }
        return 0;
    }

    // A missing line and an empty value fail alike. On success mLine is the value's line, which
    // the callers' own checks then report.
    bool Required(CParserChunk* chunk, const char* tag, std::string* result)
    {
        const char* value = nullptr;
        if (!mFile.GetString(chunk, tag, &value) || value[0] == 0)
        {
            return Fail(0, "no %s line", tag);
        }
        mLine = LineOf(chunk, value);
        if (strcmp(tag, "MAP") == 0)
        {
            mMapLine = mLine;
        }
        *result = value;
        return true;
    }

    // Required sets mLine before Number runs, so a bad number is reported at its line. The range
    // given to Number makes the later cast to u32 lossless.
    bool RequiredNumber(CParserChunk* chunk, const char* tag, u32* result)
    {
        std::string value;
        s64 number = 0;
        if (!Required(chunk, tag, &value) || !Number(value.c_str(), tag, 0, UINT32_MAX, &number))
        {
            return false;
        }
        if (strcmp(tag, "TICKS") == 0)
        {
            mTicksLine = mLine;
        }
        else if (strcmp(tag, "CHECKSUMEVERY") == 0)
        {
            mChecksumLine = mLine;
        }
        *result = u32(number);
        return true;
    }

    bool Number(const char* text, const char* what, s64 lowest, s64 highest, s64* result)
    {
        char* end = nullptr;
        // strtoll sets errno on overflow but never clears it, so an old error would otherwise
        // refuse a good number.
        errno = 0;
        const long long value = strtoll(text, &end, 10);
        // The whole text must be the number: "12x" stops at the x and is refused, and text without
        // digits leaves end at the start. The result is written only on success.
        if (end == text || *end != 0 || errno != 0 || value < lowest || value > highest)
        {
            return Fail(mLine, "%s \"%s\" is not a number from %lld to %lld", what, text,
                        static_cast<long long>(lowest), static_cast<long long>(highest));
        }
        *result = value;
        return true;
    }

    // Takes the next line of the tag and splits its value into mWords, where word 0 is the first
    // one after the tag. False means that no such line is left, which is no fault, so no problem
    // is written.
    bool ReadLine(CParserChunk* chunk, const char* tag)
    {
        const char* value = nullptr;
        if (!mFile.GetString(chunk, tag, &value))
        {
            return false;
        }
        mLine = LineOf(chunk, value);
        mWords.clear();
        // strtok_r writes zeros into the text it splits, so it works on a copy. Runs of blanks
        // give no empty words.
        std::string text = value;
        char* state = nullptr;
        for (char* word = strtok_r(text.data(), " \t", &state); word != nullptr;
             word = strtok_r(nullptr, " \t", &state))
        {
            mWords.push_back(word);
        }
        return true;
    }

    // Checks a minimum, which leaves room for optional words at the end. It must pass before Word
    // is called, because Word indexes mWords unchecked.
    bool NeedWords(size_t count, const char* tag)
    {
        return mWords.size() >= count ||
               Fail(mLine, "%s needs %u values", tag, static_cast<u32>(count));
    }

    bool Word(size_t index, const char* what, s64 lowest, s64 highest, s64* result)
    {
        return Number(mWords[index].c_str(), what, lowest, highest, result);
    }

    bool ReadTweak(TBattleScript* script)
    {
        if (!NeedWords(2, "TWEAK"))
        {
            return false;
        }
        const int tweak = FindTweak(mWords[0].c_str());
        if (tweak < 0)
        {
            return Fail(mLine, "no tweak is called %s", mWords[0].c_str());
        }
        s64 value = 0;
        if (!Word(1, "the value", INT32_MIN, INT32_MAX, &value))
        {
            return false;
        }
        // Only recorded here as the tweak's index and value; the range check above makes the cast
        // lossless.
        script->tweaks.push_back({tweak, s32(value)});
        return true;
    }

    bool ReadSquad(TBattleScript* script)
    {
        if (!NeedWords(5, "SQUAD"))
        {
            return false;
        }
        s64 values[5] = {};
        if (!Word(0, "the side", 0, SCRIPT_SIDES - 1, &values[0]) ||
            !Word(1, "the army squad", 0, MAX_SCRIPT_TILE, &values[1]) ||
            !Word(2, "the tile x", 0, MAX_SCRIPT_TILE, &values[2]) ||
            !Word(3, "the tile y", 0, MAX_SCRIPT_TILE, &values[3]) ||
            !Word(4, "the facing", 0, MAX_SCRIPT_FACING, &values[4]))
        {
            return false;
        }
        // The sixth word is optional, so the count is tested before it is looked at.
        const bool placed = mWords.size() > 5 && mWords[5] == "PLACED";
        // The values follow the field order of TScriptSquad, so the two must change together.
        script->squads.push_back({u32(values[0]), u32(values[1]), s32(values[2]), s32(values[3]),
                                  float(values[4]), mLine, placed});
        return true;
    }

    // The line is optional: without it this succeeds and leaves the mission empty.
    bool ReadMission(CParserChunk* chunk, TBattleScript* script)
    {
        const char* value = nullptr;
        if (!mFile.GetString(chunk, "MISSION", &value))
        {
            return true;
        }
        script->missionLine = LineOf(chunk, value);
        script->mission = value;
        if (!IsDataFolderPath(script->mission))
        {
            return Fail(script->missionLine,
                        "the mission script %s is not a path inside the data "
                        "folder",
                        value);
        }
        return true;
    }

    bool ReadOrder(TBattleScript* script)
    {
        if (!NeedWords(4, "ORDER"))
        {
            return false;
        }
        // Zeroed, so orders without values or a line shape keep 0 in those fields.
        TScriptOrder order = {};
        s64 values[3] = {};
        if (!Word(0, "the tick", 0, UINT32_MAX, &values[0]) ||
            !Word(1, "the side", 0, SCRIPT_SIDES - 1, &values[1]) ||
            !Word(2, "the army squad", 0, MAX_SCRIPT_TILE, &values[2]))
        {
            return false;
        }
        order.tick = u32(values[0]);
        order.side = u32(values[1]);
        order.armySquad = u32(values[2]);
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
            return Fail(mLine, "no order is called %s", mWords[3].c_str());
        }
        // The second count depends on the order found: ORDER 0 0 1 WALK is complete with four
        // words, while ATTACK needs six.
        if (!NeedWords(4 + word->arguments, word->word))
        {
            return false;
        }
        order.kind = word->kind;
        s64 value = 0;
        if (word->arguments > 0)
        {
            if (!Word(4, "the first value", 0, MAX_SCRIPT_TILE, &value))
            {
                return false;
            }
            order.a = s32(value);
            if (!Word(5, "the second value", 0, MAX_SCRIPT_TILE, &value))
            {
                return false;
            }
            order.b = s32(value);
        }
        // Only MOVE takes a seventh word, the line shape.
        if (order.kind == eScriptMove && mWords.size() > 6)
        {
            if (!Word(6, "the line shape", 0, MAX_SCRIPT_LINE_SHAPE, &value))
            {
                return false;
            }
            order.shape = u32(value);
        }
        script->orders.push_back(order);
        return true;
    }

    // Borrowed from the caller, so it must outlive the reader.
    const char* mPath;
    CParserFile mFile;
    std::string* mProblem;
    // The line of the value read last by Required or ReadLine; the three below keep lines whose
    // checks come later.
    u32 mLine = 0;
    u32 mMapLine = 0;
    u32 mTicksLine = 0;
    u32 mChecksumLine = 0;
    std::vector<std::string> mWords;
};
} // namespace

// Judges the text alone and never looks at the disk. Both kinds of slash separate components, and
// a colon is refused anywhere, which rules out drives.
bool IsDataFolderPath(const std::string& path)
{
    if (path.empty() || path[0] == '\\' || path[0] == '/' || path.find(':') != std::string::npos)
    {
        return false;
    }
    size_t start = 0;
    // The end itself is included so that a trailing slash is caught: for "DATA\" start becomes 5,
    // the length, and the last component is empty.
    while (start <= path.size())
    {
        const size_t end = path.find_first_of("\\/", start);
        const std::string part =
            path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part.empty() || part == "." || part == "..")
        {
            return false;
        }
        if (end == std::string::npos)
        {
            break;
        }
        start = end + 1;
    }
    return true;
}

bool IsPlainMapName(const std::string& name)
{
    if (name.empty())
    {
        return false;
    }
    for (char c : name)
    {
        // The cast matters because isalnum is undefined for negative values, which a plain char
        // may hold.
        if (!isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-')
        {
            return false;
        }
    }
    return true;
}

bool ParseBattleScript(const char* path, TBattleScript* script, std::string* problem)
{
    CScriptReader reader(path, problem);
    return reader.Read(script);
}

void ReadBattleScript(const char* path, TBattleScript* script)
{
    std::string problem;
    if (!ParseBattleScript(path, script, &problem))
    {
        // Passed through "%s" because the problem can quote script text, where a percent sign
        // would be taken as a format.
        FatalError("%s", problem.c_str());
    }
}
