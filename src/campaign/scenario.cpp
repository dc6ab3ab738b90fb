// The scenario file reader: the chunks MAP, SCENARIO and "SQUAD%d", each fault refusing the
// file with its name and the reason; and the check of a read scenario against its battle map.
#include "campaign/scenario.h"

#include "battle/battle_map.h"
#include "campaign/problem_text.h"
#include "gamedata/rule_files.h"
#include "gamedata/side_data.h"
#include "kernel/parser_file.h"
#include "kernel/report.h"
#include "kernel/string_store.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/win32/crt.h"

namespace
{
// Fits the longest tag the reader builds: "SQUAD" and the ten digits of the largest u32 make 15
// characters, plus the terminator.
constexpr u32 SCENARIO_TAG_SIZE = 16;
// The slot, text number, gold, weapon group, shield group and won flag must be there; ReadReward
// treats the values from the seventh on as optional.
constexpr u32 REWARD_MIN_TOKENS = 6;
constexpr u32 DEPLOY_TOKENS = 3;
constexpr u32 WAYPOINT_TOKENS = 5;
// "#" names no skill or card in a reward line.
constexpr const char* REWARD_NONE = "#";

// The token list of one line (null when the line is missing), freed with its owner.
struct TTokens
{
    CParserTokens* mTokens;
    explicit TTokens(CParserTokens* tokens) : mTokens(tokens) {}
    // The two buffers are released with free and the record with delete, and the buffers go first
    // because their pointers live in the record.
    ~TTokens()
    {
        if (mTokens != nullptr)
        {
            free(mTokens->mText);
            free(mTokens->mTokens);
            delete mTokens;
        }
    }
    TTokens(const TTokens&) = delete;
    TTokens& operator=(const TTokens&) = delete;
    u32 Count() const { return mTokens != nullptr ? mTokens->mTokenCount : 0; }
    // Neither Int nor Text tests for a missing line or a short one, so a caller looks at mTokens
    // and Count first. atoi turns a token that does not start with a number into 0.
    s32 Int(u32 index) const { return atoi(mTokens->GetToken(index)); }
    const char* Text(u32 index) const { return mTokens->GetToken(index); }
};

// Fills a cleared CScenario straight from the parser in one pass. Each step returns false once
// Refuse has recorded a reason, and the && chains then stop, so the first fault is the one
// reported. A refusal can leave the scenario half filled; CScenario::Load clears it afterwards.
class CScenarioReader
{
public:
    CScenarioReader(CScenario& scenario, const char* path, char* problem, u32 size)
        : mScenario(scenario), mPath(path), mProblem(problem), mSize(size),
          mFile(path, false, eParserOutsideFile)
    {
    }

    bool Read()
    {
        if (!mFile.mOpened)
        {
            return Refuse("the file cannot be opened");
        }
        // The form is checked before any chunk is looked up, so a malformed file is refused for
        // its form and not for a chunk that seems to be missing. CheckArmies needs the squads
        // already read, and the last check catches faults met by reads whose result nobody tested.
        return NoFormFault() && ReadMap() && ReadScenario() && ReadSquads() && CheckArmies() &&
               NoFormFault();
    }

private:
    CScenario& mScenario;
    const char* mPath;
    char* mProblem;
    u32 mSize;
    CParserFile mFile;

    // The attribute counts the hidden this pointer as argument 1, hence format 2 and values 3. The
    // result is false in every case, so callers can return the call itself.
    bool Refuse(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        char reason[SCENARIO_PROBLEM_SIZE];
        va_list args;
        va_start(args, format);
        vsnprintf(reason, sizeof(reason), format, args);
        va_end(args);
        if (mProblem != nullptr && mSize > 0)
        {
            _snprintf(mProblem, mSize, "Scenario %s is refused: %s", mPath, reason);
        }
        LogWarning("Scenario %s is refused: %s", mPath, reason);
        return false;
    }

    // True while the reader has met no fault of the file's form and no empty value; the first
    // one refuses the file.
    bool NoFormFault() { return !mFile.HasFault() || Refuse("%s", mFile.mFault); }

    bool ReadMap()
    {
        CParserChunk* map = mFile.FindChunk("MAP");
        if (map == nullptr)
        {
            return Refuse("Missing MAP name in scenario file");
        }
        const char* name = nullptr;
        if (!mFile.GetString(map, "NAME", &name))
        {
            // Either way the result is false: a form fault supplies its own reason, and the
            // missing NAME is reported when there was none. The other "NoFormFault() && Refuse"
            // lines work alike.
            return NoFormFault() && Refuse("Missing MAP NAME in scenario file");
        }
        // A name of 127 characters still leaves room for the terminator, which is what allows the
        // unbounded strcpy below.
        if (strlen(name) >= SCENARIO_MAP_NAME_SIZE)
        {
            return Refuse("MAP NAME too long (127 max)");
        }
        if (!IsPlainFileName(name))
        {
            return Refuse("the map name %s may not hold \"\\\", \"/\" or \"..\"", name);
        }
        strcpy(mScenario.mMapName, name);
        // GetBool takes a bool while the record keeps a u8, so the value passes through a local
        // that stays false when the key is absent.
        bool skirmish = false;
        mFile.GetBool(map, "SKIRMISH", &skirmish);
        mScenario.mSkirmish = skirmish;
        mFile.GetInt(map, "SKIRMISHDATA0", &mScenario.mSkirmishData[0]);
        mFile.GetInt(map, "SKIRMISHDATA1", &mScenario.mSkirmishData[1]);
        ReadEnemySide(map);
        return NoFormFault();
    }

    // A missing or unknown side is logged but does not refuse the file: mEnemySide and the side of
    // army 1 then keep the 0 that Clear gave them. A fault of form in the line is still caught by
    // the NoFormFault that ends ReadMap.
    void ReadEnemySide(CParserChunk* map)
    {
        const char* side = nullptr;
        if (!mFile.GetString(map, "ENEMYSIDE", &side))
        {
            LogWarning("Failed to find EnemySide in scenario %s", mPath);
            return;
        }
        const int found = gSideData->FindSide(side);
        if (found < 0)
        {
            LogWarning("Failed to find EnemySide %s", side);
            return;
        }
        mScenario.mEnemySide = found;
        // The army of side 1 carries the side as well, and CheckArmies later passes that army to
        // FindArmyProblem; the two values must stay equal.
        mScenario.mArmies[1].mSide = static_cast<u32>(found);
    }

    bool ReadScenario()
    {
        CParserChunk* chunk = mFile.FindChunk("SCENARIO");
        if (chunk == nullptr)
        {
            // The chunk is optional, and without it there are no rewards, gold or deploy tiles.
            // Once it is present, ReadDeployTiles insists on DEPLOYTILES.
            return true;
        }
        mFile.GetInt(chunk, "GOLD", &mScenario.mGold);
        bool flag = false;
        if (mFile.GetBool(chunk, "RAIN", &flag))
        {
            mScenario.mRain = flag;
        }
        // Reset so that the value of RAIN cannot carry over into FORCEAWAY.
        flag = false;
        if (mFile.GetBool(chunk, "FORCEAWAY", &flag))
        {
            mScenario.mForceAway = flag;
        }
        mFile.GetInt(chunk, "CAMERA", &mScenario.mCamera);
        return ReadRewards(chunk) && ReadDeployTiles(chunk);
    }

    // Relies on GetTokens handing out the next REWARD line at each call and null after the last
    // one. Null can also come from a malformed line, which is why the loop ends in NoFormFault and
    // not in plain success.
    bool ReadRewards(CParserChunk* chunk)
    {
        for (;;)
        {
            TTokens line(mFile.GetTokens(chunk, "REWARD"));
            if (line.mTokens == nullptr)
            {
                return NoFormFault();
            }
            if (line.Count() < REWARD_MIN_TOKENS)
            {
                return Refuse("a REWARD line has %u values, at least %u", line.Count(),
                              REWARD_MIN_TOKENS);
            }
            const s32 index = line.Int(0);
            // The index comes from the file and selects the slot, so it is tested before use. A
            // line outside slots 0 to 3 is passed over and the reading goes on.
            if (index < 0 || index >= static_cast<s32>(MAX_SCENARIO_REWARDS))
            {
                continue;
            }
            if (!ReadReward(line, mScenario.mRewards[index]))
            {
                return false;
            }
            // The count is the highest slot used plus one, not the number of lines: lines for
            // slots 0 and 2 give 3, and a second line for slot 0 leaves it at 3.
            mScenario.mRewardCount =
                index + 1u > mScenario.mRewardCount ? index + 1u : mScenario.mRewardCount;
        }
    }

    // The line "0 12 500 1 2 1" fills slot 0 with text 12, 500 gold, weapon group 1, shield group
    // 2 and the won flag. Values 6 to 9 may follow as skill name, upgrade group, card name and
    // first-win flag. They are told apart by position, so "#" has to stand in for an absent skill
    // or card when a later value is given.
    bool ReadReward(const TTokens& line, TScenarioReward& reward)
    {
        reward.mTextNumber = line.Int(1);
        reward.mGold = line.Int(2);
        reward.mWeaponGroup = line.Int(3);
        reward.mShieldGroup = line.Int(4);
        reward.mWon = line.Int(5) != 0;
        // Set explicitly because 0 is a valid skill index, so the zero left by Clear would not
        // mean "none".
        reward.mSkill = -1;
        if (line.Count() > 6 && strcmp(line.Text(6), REWARD_NONE) != 0)
        {
            reward.mSkill = gSideData->FindBonus(line.Text(6));
        }
        if (line.Count() > 7)
        {
            reward.mUpgradeGroup = line.Int(7);
        }
        if (line.Count() > 8 && strcmp(line.Text(8), REWARD_NONE) != 0)
        {
            ReadRewardCard(line.Text(8), reward);
        }
        if (line.Count() > 9)
        {
            reward.mFirstWinOnly = line.Int(9) != 0;
        }
        // Groups serve as bit numbers of 32-bit masks, so 31 passes and 32 is refused; a shift by
        // a negative number or by 32 is undefined. An upgrade group left out of the line is the 0
        // from Clear and passes.
        for (s32 group : {reward.mWeaponGroup, reward.mShieldGroup, reward.mUpgradeGroup})
        {
            if (group < 0 || group > MAX_REWARD_GROUP)
            {
                return Refuse("reward group %d is none of the groups 0 to %d", group,
                              MAX_REWARD_GROUP);
            }
        }
        return true;
    }

    void ReadRewardCard(const char* name, TScenarioReward& reward)
    {
        const CCardTable* cards = gSideData->mCardTable;
        const int card = cards != nullptr ? cards->FindCard(name) : -1;
        if (card < 0)
        {
            LogWarning("FAILED TO FIND REWARD CARD %s in %s", name, mPath);
            return;
        }
        // Stored one higher so that the 0 from Clear can mean no card: table entry 4 becomes 5. A
        // name that is not found, or a missing table, leaves the slot as it was.
        reward.mCard = card + 1;
    }

    bool ReadDeployTiles(CParserChunk* chunk)
    {
        if (!mFile.GetInt(chunk, "DEPLOYTILES", &mScenario.mDeployTileCount))
        {
            return NoFormFault() && Refuse("Missing Deploy Info in scenario file %s", mPath);
        }
        const s32 count = mScenario.mDeployTileCount;
        if (count < 0 || count > static_cast<s32>(MAX_SCENARIO_DEPLOY_TILES))
        {
            // GetInt has already written the refused number into the record while mDeployTiles is
            // still null, so the count is put back to match the array.
            mScenario.mDeployTileCount = 0;
            return Refuse("DEPLOYTILES %d is not 0 to %u", count, MAX_SCENARIO_DEPLOY_TILES);
        }
        // The count is bounded before it sizes the allocation. At least one entry is made, so the
        // pointer is not null even for a count of 0, and the parentheses zero the entries. The
        // scenario owns the array from here on, so a refusal further down needs no delete: Clear
        // frees it.
        mScenario.mDeployTiles = new TDeployTile[count > 0 ? count : 1]();
        for (s32 i = 0; i < count; ++i)
        {
            TTokens line(mFile.GetTokens(chunk, "DEPLOY"));
            if (line.mTokens == nullptr)
            {
                return NoFormFault() &&
                       Refuse("Missing a Deploy Entry in scenario file %s.\nCorrupt File?", mPath);
            }
            if (line.Count() != DEPLOY_TOKENS)
            {
                return Refuse("DEPLOY line %d has %u values, not %u", i, line.Count(),
                              DEPLOY_TOKENS);
            }
            TDeployTile& tile = mScenario.mDeployTiles[i];
            tile.x = line.Int(0);
            tile.y = line.Int(1);
            const s32 zone = line.Int(2);
            // The zone is tested as an s32 because the cast to u8 below would turn 257 into a
            // valid 1. The upper bounds of x and y depend on the map's size and are left to
            // CheckTiles.
            if (tile.x < 0 || tile.y < 0 || zone < 0 || zone > MAX_DEPLOY_ZONE)
            {
                return Refuse("DEPLOY line %d (%d %d %d) names no order tile and zone", i, tile.x,
                              tile.y, zone);
            }
            tile.zone = static_cast<u8>(zone);
        }
        return true;
    }

    // Chunks are looked up as SQUAD0, SQUAD1 and so on, and the first number not found ends the
    // list: with SQUAD0 and SQUAD2 in the file, only SQUAD0 is read. ReadSquad refuses a squad
    // beyond a side's limit, which also bounds the loop.
    bool ReadSquads()
    {
        mScenario.mArmies[0].mSquadCount = 0;
        mScenario.mArmies[1].mSquadCount = 0;
        for (u32 n = 0;; ++n)
        {
            char name[SCENARIO_TAG_SIZE];
            _snprintf(name, sizeof(name), "SQUAD%u", n);
            CParserChunk* chunk = mFile.FindChunk(name);
            if (chunk == nullptr)
            {
                return true;
            }
            if (!ReadSquad(chunk, n))
            {
                return false;
            }
        }
    }

    bool ReadSquad(CParserChunk* chunk, u32 n)
    {
        s32 side = DEFAULT_SCENARIO_SIDE;
        mFile.GetInt(chunk, "SIDE", &side);
        if (side < 0 || side >= static_cast<s32>(SCENARIO_SIDES))
        {
            return Refuse("Invalid Side Value %d in scenario", side);
        }
        CArmy& army = mScenario.mArmies[side];
        if (army.mSquadCount >= MAX_SCENARIO_SQUADS)
        {
            return Refuse("SQUAD%u is squad %u of side %d, which may have at most %u", n,
                          army.mSquadCount + 1, side, MAX_SCENARIO_SQUADS);
        }
        // The same k selects the army squad and its settings, and this pairing must hold for
        // Squad(side, k) to describe the right squad. With 20 squads a side, the third squad of
        // side 1 goes to mArmies[1].mSquads[2] and mSquads[22].
        const u32 k = army.mSquadCount++;
        CArmySquad& squad = army.mSquads[k];
        TScenarioSquad& settings = mScenario.Squad(static_cast<u32>(side), k);
        return ReadArmySquad(chunk, n, squad) && ReadWaypoints(chunk, n, settings) &&
               ReadBonuses(chunk, squad) && ReadBehaviour(chunk, settings);
    }

    bool ReadArmySquad(CParserChunk* chunk, u32 n, CArmySquad& squad)
    {
        s32 nameId = -1;
        mFile.GetInt(chunk, "NAMEID", &nameId);
        mFile.GetUnsigned(chunk, "LEVEL", &squad.mLevel);
        mFile.GetUnsigned(chunk, "MEN", &squad.mMen);
        const char* type = nullptr;
        if (!mFile.GetString(chunk, "TYPENAME", &type))
        {
            return NoFormFault() &&
                   Refuse("Missing TYPENAME in scenario file.  Old file version? (SQUAD%u)", n);
        }
        const int found = gSideData->FindSquadTemplate(type);
        if (found < 0)
        {
            return Refuse("Failed to find squad type %s in scenario %s", type, mPath);
        }
        squad.mTemplate = static_cast<u32>(found);
        s32 decor = -1;
        mFile.GetInt(chunk, "DECOR", &decor);
        // Both a missing DECOR and a written -1 are stored as 0xFF; other numbers keep their low
        // byte.
        squad.mDecor = decor == -1 ? 0xFF : static_cast<u8>(decor & 0xFF);
        // Has to follow the assignment of mTemplate, since a squad without a NAMEID takes its
        // title from that template.
        NameSquad(squad, nameId);
        squad.mAddons[eatWeapon] = ReadAddon(chunk, "WEAPON", eatWeapon);
        squad.mAddons[eatShield] = ReadAddon(chunk, "SHIELD", eatShield);
        return NoFormFault();
    }

    // The squad's title: the text "IDS_SQUADNAME" with its number, or the template's.
    static void NameSquad(CArmySquad& squad, s32 nameId)
    {
        if (nameId == -1)
        {
            nameId = gSideData->GetSquadTemplate(squad.mTemplate)->mStringId;
        }
        if (gStringStore == nullptr)
        {
            return;
        }
        const char16_t* text = gStringStore->GetNumberedString("IDS_SQUADNAME", nameId);
        u32 i = 0;
        // Testing i + 1 keeps one place free, so a long title is cut and the terminator still
        // fits.
        for (; i + 1 < SQUAD_NAME_CHARS && text[i] != 0; ++i)
        {
            squad.mName[i] = text[i];
        }
        squad.mName[i] = 0;
    }

    // Returns the addon's index plus one. 0 stands for no addon, whether the tag is missing or the
    // name is unknown; a malformed line is left to the NoFormFault at the end of ReadArmySquad.
    u32 ReadAddon(CParserChunk* chunk, const char* tag, u32 kind)
    {
        const char* name = nullptr;
        if (!mFile.GetString(chunk, tag, &name))
        {
            return 0;
        }
        const TAddonDef* addon = gSideData->GetAddonByName(kind, name);
        return addon != nullptr ? addon->mIndex + 1 : 0;
    }

    // The lines are tagged WP0, WP1 and so on up to the stated count, and each must exist with
    // exactly five values. A squad with no WAYPOINTS gets a count of 0 and still loads;
    // CheckWaypoints refuses it later, when the map is known.
    bool ReadWaypoints(CParserChunk* chunk, u32 n, TScenarioSquad& settings)
    {
        s32 count = 0;
        mFile.GetInt(chunk, "WAYPOINTS", &count);
        if (count < 0 || count > static_cast<s32>(MAX_SCENARIO_WAYPOINTS))
        {
            return Refuse("SQUAD%u has %d waypoints, at most %u", n, count, MAX_SCENARIO_WAYPOINTS);
        }
        settings.mWaypointCount = static_cast<u16>(count);
        for (s32 w = 0; w < count; ++w)
        {
            char tag[SCENARIO_TAG_SIZE];
            _snprintf(tag, sizeof(tag), "WP%d", w);
            TTokens line(mFile.GetTokens(chunk, tag));
            if (line.mTokens == nullptr)
            {
                return NoFormFault() &&
                       Refuse("Missing Tokens for waypoint in scenario file (SQUAD%u %s)", n, tag);
            }
            if (line.Count() != WAYPOINT_TOKENS)
            {
                return Refuse("SQUAD%u %s has %u values, not %u", n, tag, line.Count(),
                              WAYPOINT_TOKENS);
            }
            settings.mWaypoints[w][0] = line.Int(0);
            settings.mWaypoints[w][1] = line.Int(1);
            settings.mWaypointValueA[w] = line.Int(2);
            settings.mWaypointValueB[w] = line.Int(3);
            settings.mWaypointFacing[w] = line.Int(4);
        }
        return true;
    }

    bool ReadBonuses(CParserChunk* chunk, CArmySquad& squad)
    {
        const char* name = nullptr;
        // Each call yields the next BONUS line, so a squad can have several. A name that FindBonus
        // does not know is skipped without refusing the file.
        while (mFile.GetString(chunk, "BONUS", &name))
        {
            const int bonus = gSideData->FindBonus(name);
            if (bonus >= 0)
            {
                squad.SetBonus(static_cast<u32>(bonus));
            }
        }
        return NoFormFault();
    }

    bool ReadBehaviour(CParserChunk* chunk, TScenarioSquad& settings)
    {
        // Set before the read so that a missing AGGRESSION leaves the default of 1; the other
        // three fall back to the 0 from Clear.
        settings.mAggression = DEFAULT_SCENARIO_AGGRESSION;
        mFile.GetInt(chunk, "CANCONTROL", &settings.mCanControl);
        mFile.GetInt(chunk, "RUN", &settings.mRun);
        mFile.GetInt(chunk, "WAIT", &settings.mWait);
        mFile.GetInt(chunk, "AGGRESSION", &settings.mAggression);
        return NoFormFault();
    }

    // The squads against the rule tables: templates, men, levels, addons and skills.
    bool CheckArmies()
    {
        for (u32 side = 0; side < SCENARIO_SIDES; ++side)
        {
            char reason[ARMY_PROBLEM_SIZE];
            if (FindArmyProblem(*gSideData, mScenario.mArmies[side], reason, sizeof(reason),
                                eArmyAsAuthored))
            {
                return Refuse("the squads of side %u: %s", side, reason);
            }
        }
        return true;
    }
};

bool OnTiles(s32 x, s32 y, s32 tilesWide, s32 tilesHigh)
{
    return x >= 0 && y >= 0 && x < tilesWide && y < tilesHigh;
}

// Whether two squads start on the same order tile.
bool SameStartTile(const TScenarioSquad& a, const TScenarioSquad& b)
{
    // Tiles are compared, not squares: x values of 64 and 71 differ but both give tile 0. The
    // first waypoint of each squad is read without looking at its count, so both must have one.
    return WaypointTile(a.mWaypoints[0][0]) == WaypointTile(b.mWaypoints[0][0]) &&
           WaypointTile(a.mWaypoints[0][1]) == WaypointTile(b.mWaypoints[0][1]);
}

bool CheckWaypoints(const TScenarioSquad& squad, u32 side, u32 k, s32 tilesWide, s32 tilesHigh,
                    char* problem, u32 size)
{
    if (squad.mWaypointCount == 0)
    {
        return RefuseWith(problem, size, "squad %u of side %u has no starting waypoint", k, side);
    }
    for (u32 w = 0; w < squad.mWaypointCount; ++w)
    {
        const s32 x = WaypointTile(squad.mWaypoints[w][0]);
        const s32 y = WaypointTile(squad.mWaypoints[w][1]);
        if (!OnTiles(x, y, tilesWide, tilesHigh))
        {
            return RefuseWith(
                problem, size,
                "waypoint %u of squad %u of side %u is on tile (%d, %d), off the map of "
                "%d x %d tiles",
                w, k, side, x, y, tilesWide, tilesHigh);
        }
    }
    return true;
}
} // namespace

s32 WaypointTile(s32 squares)
{
    // Integer division cuts toward zero, so tile 0 takes in more squares than its neighbours: 57
    // gives -7 / 8 = 0 and 71 gives 7 / 8 = 0, while 56 gives -1, off the map, and 72 gives 1.
    return (squares - MAP_BORDER_SQUARES) / ORDER_TILE_SQUARES;
}

// The pointer is set to null first because Clear deletes whatever it holds.
CScenario::CScenario() : mDeployTiles(nullptr)
{
    Clear();
}

CScenario::~CScenario()
{
    delete[] mDeployTiles;
}

void CScenario::Clear()
{
    delete[] mDeployTiles;
    // Clear runs again at the next Load and the destructor deletes too, so a stale pointer would
    // be freed twice.
    mDeployTiles = nullptr;
    mGold = 0;
    mEnemySide = 0;
    mRain = 0;
    mForceAway = 0;
    mSkirmish = 0;
    memset(mSkirmishData, 0, sizeof(mSkirmishData));
    memset(mMapName, 0, sizeof(mMapName));
    for (CArmy& army : mArmies)
    {
        // Zeroing raw bytes is sound as long as all-zero is a valid empty army and CArmy holds
        // nothing that needs its constructor. The cast tells the compiler that overwriting a class
        // object is intended.
        memset(static_cast<void*>(&army), 0, sizeof(army));
    }
    memset(mSquads, 0, sizeof(mSquads));
    memset(mRewards, 0, sizeof(mRewards));
    mRewardCount = 0;
    mCamera = 0;
    mDeployTileCount = 0;
}

bool CScenario::Load(const char* path, char* problem, u32 size)
{
    Clear();
    if (problem != nullptr && size > 0)
    {
        problem[0] = 0;
    }
    CScenarioReader reader(*this, path, problem, size);
    if (reader.Read())
    {
        return true;
    }
    // The reader may have stored a map name, squads and an allocated tile array before it met the
    // fault; this frees and empties them, so a refused file leaves no partial scenario.
    Clear();
    return false;
}

bool CScenario::CheckTiles(s32 tilesWide, s32 tilesHigh, char* problem, u32 size) const
{
    for (s32 i = 0; i < mDeployTileCount; ++i)
    {
        const TDeployTile& tile = mDeployTiles[i];
        if (!OnTiles(tile.x, tile.y, tilesWide, tilesHigh))
        {
            return RefuseWith(problem, size, "deploy tile (%d, %d) is off the map of %d x %d tiles",
                              tile.x, tile.y, tilesWide, tilesHigh);
        }
    }
    for (u32 side = 0; side < SCENARIO_SIDES; ++side)
    {
        for (u32 k = 0; k < mArmies[side].mSquadCount; ++k)
        {
            // Order matters: CheckWaypoints proves that this squad has a first waypoint before
            // CheckStartTile reads it. The squads compared with it come earlier in the same loops
            // and have passed already.
            if (!CheckWaypoints(Squad(side, k), side, k, tilesWide, tilesHigh, problem, size) ||
                !CheckStartTile(side, k, problem, size))
            {
                return false;
            }
        }
    }
    return true;
}

bool CScenario::CheckStartTile(u32 side, u32 k, char* problem, u32 size) const
{
    // Every squad listed before this one, side 0's first.
    for (u32 otherSide = 0; otherSide <= side; ++otherSide)
    {
        // On its own side a squad is compared with lower numbers only, so no pair is tested twice
        // and no squad meets itself. Squad 2 of side 1 is held against all of side 0 and then
        // squads 0 and 1 of side 1.
        const u32 end = otherSide == side ? k : mArmies[otherSide].mSquadCount;
        for (u32 j = 0; j < end; ++j)
        {
            if (SameStartTile(Squad(otherSide, j), Squad(side, k)))
            {
                return RefuseWith(problem, size,
                                  "squad %u of side %u starts on the tile of squad %u of side %u",
                                  k, side, j, otherSide);
            }
        }
    }
    return true;
}
