// The built-in tweak table, the loading of the tweak files and the documentation file.
#include "kernel/tweak.h"

#include "kernel/parser_file.h"
#include "kernel/report.h"
#include "kernel/user_file_hook.h"

#include <cstdlib>
#include <cstring>

#include "platform/win32/win32.h"

// Fills an array of integer settings in layers: built-in defaults first, then the system file,
// then the user's file, each replacing just the values it names. One table gives each index its
// key, description and default. SetDefaultTweaks also builds the upper-cased keys that
// ApplyTweakFile looks up, so it has to run before a file is applied. LoadTweaks keeps that order
// and afterwards, if the resulting values ask for it, writes the table out as documentation.
int gTweaks[MAX_TWEAKS];

namespace
{
// The texts are stored in the row itself, so a key or description too long for its array is a
// compile error and not a cut-off string.
struct TTweakRow
{
    char mKey[TWEAK_KEY_SIZE]; // mixed case for the documentation file; keys match in any case
    char mDescription[TWEAK_DESCRIPTION_SIZE];
    // A whole number whose unit depends on the row: seconds for NetTimeout, ticks for ReformDelay,
    // a percentage for CombatFlanking, where 150 means one and a half times.
    int mDefault;
};

// In index order; the row after the last is the end marker.
const TTweakRow gTweakTable[MAX_TWEAKS + 1] = {
    {"Unicode", "Do we create a unicode window", 0},
    {"Windowed", "Run in windowed mode?", 0},
    {"NetTimeout", "Timeout for nettransations, in seconds", 10},
    {"DebugMode", "Debug Mode switch", 0},
    {"DebugDisplay", "Toggle the display of debug info such as damage in battle", 0},
    {"DebugTest", "Do we try and test the assets we can on startup?", 0},
    {"BuildAssets", "Do we build assets (if needed)", 0},
    {"QuickStart", "Should we not preload the units, and load on demand for faster startup?", 0},
    {"AutoDocs", "Do we build any autodocs (all go into AUTODOCS directory)", 0},
    {"DebugSlim", "Do we run in a slim, less memory intensive mode, for debug?  Looks worse", 0},
    {"Shadows", "Enable shadows?", 1},
    {"ShadowSize", "The initial size we try for for shadows", 8192},
    {"RezX", "Screen horizontal resolution", 1024},
    {"RezY", "Screen vertical resolution", 768},
    {"Depth", "Bit depth for fullscreen", 32},
    {"Recording", "Enable playback recording", 0},
    {"Launcher", "Use the launcher?", 1},
    {"NoWater", "Disable the water?", 0},
    {"NoSound", "Disable the sound?", 0},
    {"NoBloom", "Disable the bloom effect?", 0},
    {"NoShaders", "Disable shader usage", 0},
    {"ScreenCapture", "Set up the gfx to allow screen capture", 0},
    {"ForceMovie", "Force movie dump, use when playing back a recording", 0},
    {"UsePNG", "Use PNG as the screen output format", 0},
    {"UseJPG", "Use JPG as the screen output format, overrides UsePNG", 0},
    {"HitChanceMult",
     "chanceToHit = (((attack * gTweaks[eTweakHitChanceMult]) / defence) "
     "+gTweaks[eTweakHitChanceBase]) + mSquad->GetHitBonus() ;",
     10},
    {"HitChanceBase", "see above", 0},
    {"MinHitChance", "Lower limit of tohit chance", 5},
    {"MaxHitChance", "Upper limit of tohit chance", 95},
    {"KillChanceMult", "Kill chance factor", 5},
    {"BasicDeathChance", "Chance to kill an unarmoured target", 100},
    {"KillChance", "% chance for a killing blow to actually kill a target", 100},
    {"MissileHitChanceMult",
     "chanceToHit=(((attack*gTweaks[eTweakMissileHitChanceMult])/"
     "defence)+gTweaks[eTweakMissileHitChanceBase])+mSquad->GetHitBonus()",
     10},
    {"MissileHitChanceBase", "see above", 0},
    {"MissileKillChanceMult", "mult for the kill chance, as a factor of 100 (so 100 == 1x)", 100},
    {"MissileKillChanceBase", "% basic kill chance", 50},
    {"ReformDelay", "Delay to reform after combat.  In ticks (1/30 sec).", 60},
    {"RallyLimit", "How much they need to rally", 5000},
    {"RallyChances", "How many times do we allow you to rally from routed?", 1},
    {"MoraleRoutPerc", "Percentage of max morale to rout", 50},
    {"MoraleShakenPerc", "Percentage of max morale to go shaken", 66},
    {"MoraleDelta", "Per tick morale value change", 10},
    {"MoraleBonusDistance", "Tile range for general morale recharge bonus", 4},
    {"MoraleRoutImpactDistance", "Tile range for rout impact", 4},
    {"MoraleRoutImpact", "Impact of one of our squads routing nearby", 100},
    {"MoraleFlankedImpact", "Impact of being flanked", 100},
    {"MoraleGeneralDeadImpactDistance", "Tile range for general dead impact", 4},
    {"MoraleGeneralDeadImpact", "Impact of a general dying nearby", 100},
    {"CombatFlanked", "% to hit when flanked", 75},
    {"CombatCavFlanking", "% to hit when cav flanking", 200},
    {"CombatFlanking", "% to hit when normal flanking", 150},
    {"CombatShaken", "% to hit when shaken", 50},
    {"Combat25PercCasualties", "% to hit for each 25% loss (NB - summed, so max 4x)", 10},
    {"CombatCavAttackingRoutedShaken", "% when cav attacking routed or shaken", 200},
    {"TreeLODNear", "Point at which trees begin to transition to billboards", 2000},
    {"TreeLODFar", "Point at which all trees are billboards", 5000},
    {"ResultTickSFXDelay", "The delay when playing the sfx for kill results", 1},
    {"ResultGoldSFXDelay", "The delay when playing the sfx for gold results", 1},
    {"MissileRangeBonus",
     "Bonus for close range missile fire, in 1000ths (adds to 1, so 1000 gives a 2x bonus at best)",
     1000},
    {"MissileRangeBonusDist", "Distance in ORDER TILES over which it reduces to 1", 3},
    {"MissileMeleePenalty",
     "% of kill chance against targets in melee (100 would be same as non-melee)", 50},
    {"Stamina", "Amount of stamina each squad has", 10000},
    {"StaminaRegen", "How much stamina regens (when not running or in combat) per tick", 66},
    {"HideFeedback", "Hide all the battle feedback (rising skulls, flanking etc)", 0},
    {"FatigueAttackFactor", "% factor for attack when fatigued", 50},
    {"FatigueDefenceFactor", "% factor for defence when fatigued", 80},
    {"BlastRatio", "% ratio of blast AOE width to size", 10},
    {"BlastFriendly", "% chance (on top of usual) for friendly troops to be killed by artillery",
     50},
    {"DustShift", "Shifts the life >> to calc the alpha - allows longer life with lower alpha", 0},
    {"DustPosSpread", "Start point spread around man", 16},
    {"DustHorzSpeed", "Speed of horizontal movement", 30},
    {"DustVertSpeed", "Speed of vertical movement (not same scale as horz!)", 200},
    {"DustSize", "Initial size", 8},
    {"DustSizeDelta", "Size change, x by 256", 259},
    {"DustGravity", "Gravity - how it falls", 8},
    {"DustLifeBase", "base life", 12},
    {"DustLifeRand", "Rand amount", 63},
    {"BattleWinDelay", "Delay before we show the won/lost popup, in 30ths of a second", 40},
    {"NewQuestDelay", "Ticks we wait at each new quest", 10},
    {"GamepadRepeatPause", "Initial repeat pause of gamepad keys", 600},
    {"GamepadRepeatRepeat", "repeating repeat pause of gamepad keys", 150},
    {"MovieMode", "Set up some stuff so movie recording/playback works correctly", 0},
    {"MovieEaseTime", "Ticks used to ease the camera in and out", 60},
    {"MovieDepthRender", "Show the battles as greyscale depth (for movie creation...)", 0},
    {"MovieDepthValue", "The size of the area we spread the greyscale over", 10000},
    {"MP_TEST", "Turns on multiplayer testing feedback.", 0},
    {"ArmyListAngle", "Angle we start looking at the armylist units", 27},
    {"DynamicEnv", "Debug for dynamic env maps in battle", 0},
    {"MPSide0", "The SIDES.TXT entry for side 0 in MP", 1},
    {"MPSide1", "The SIDES.TXT entry for side 1 in MP", 2},
    {"SkirmishRunDistance", "Distance in tiles from enemy that the AI begins to run in Skirmish",
     50},
    {"ObeyTime", "Ticks that units will obey orders for before beginning to obey their aggression",
     120},
    {"MaxTextureSize", "0 = leave them, otherwise use a power of 2 to limit texture sizes", 0},
    {"DiffLevelEasy", "%chance to hit mult on easy", 150},
    {"DiffLevelHard", "%chance to hit mult on hard", 90},
    {"DiffLevelInsane", "%chance to hit mult on insane", 75},
    {"HealSquadCostMult", "% of the initial cost of a squad you pay to heal", 50},
    {"HealSquadLevelCost", "Additive % of initial cost you pay per squad experience level", 10},
    {"MouseWheelScale", "% mousewhell movement modifier", 200},
    {"MAX", "END_MARKER", 0},
};

// The keys upper-cased, the form the files are matched in.
char gTweakKeys[MAX_TWEAKS][TWEAK_KEY_SIZE];

// Builds the path of the user's tweak file under the documents folder. The caller's buffer must
// hold MAX_PATH characters, since its size is not passed in.
void UserTweakPath(char* path)
{
    char documents[MAX_PATH];
    if (SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, documents) != S_OK)
    {
        // If Windows gives no documents folder, the buffer's contents cannot be relied on; an
        // empty string makes the path begin at "\VDR".
        documents[0] = 0;
    }
    if (_snprintf(path, MAX_PATH, "%s\\VDR\\%s", documents, TWEAK_USER_FILE) < 0)
    {
        path[0] = 0;
    }
}

void ReportUnknownTags(CParserFile& file, CParserChunk* chunk, const char* path)
{
    // Starts as null so that the free at the end is harmless if GetUnusedTags hands back no list.
    char* list = nullptr;
    u32 count = 0;
    // Meaningful only after ApplyTweakFile has asked for every known key: what is still unused
    // then is a tag that no row of the table has, such as a misspelt key.
    file.GetUnusedTags(chunk, &list, &count);
    if (count > 0)
    {
        DebugPrint("UNKNOWN TAGS IN: %s", path);
        const char* tag = list;
        // The tags lie end to end in one block, each with its own terminator, so the next begins
        // strlen + 1 further on: after "AB" at offset 0 comes the tag at offset 3.
        for (u32 i = 0; i < count; ++i, tag += strlen(tag) + 1)
        {
            DebugPrint("Unknown Tag: %s", tag);
        }
        DebugPrint("END: %s", path);
    }
    // The list belongs to the caller of GetUnusedTags and is released here, also when the count is
    // 0.
    free(list);
}

void WriteTweakDocs()
{
    FILE* file = OpenKernelUserFile(TWEAK_DOCS_FILE, "w");
    VASSERT(file && "AUTODOCS failed to open tweaks.txt");
    fprintf(file, "%s", AUTODOC_HEADER);
    // Stops before the end marker row, so "MAX" is not documented.
    for (int i = 0; i < MAX_TWEAKS; ++i)
    {
        // Writes the built-in default, not the value now in force, so the files loaded earlier do
        // not show in the documentation. The Depth row gives "//Bit depth for fullscreen", then
        // "Depth,  32" and an empty line.
        fprintf(file, "//%s\n%s,  %d\n\n", gTweakTable[i].mDescription, gTweakTable[i].mKey,
                gTweakTable[i].mDefault);
    }
    fclose(file);
}
} // namespace

void ApplyTweakFile(int* values, const char* path, bool isUserFile)
{
    CParserFile file(path, !isUserFile);
    // A file that does not open changes no value: those of the layers before it stay. An empty
    // file is then created at the path for later editing; if that fails too, for instance because
    // its folder does not exist, loading goes on without a message.
    if (!file.mOpened)
    {
        FILE* created = fopen(path, "w");
        if (created != nullptr)
        {
            fclose(created);
        }
        return;
    }
    CParserChunk* chunk = file.mGlobalChunk;
    VASSERT(chunk && "Failed to find global chunk in tweak file");
    // Goes through the known keys and not through the file, so the order of the lines in the file
    // does not matter and a tag that matches no key cannot reach the array.
    for (int i = 0; i < MAX_TWEAKS; ++i)
    {
        s32 value = 0;
        // The value is stored only when the key is found, which is what lets the layers add up.
        // With Shadows at its default of 1, a system file that sets 0 and a user file that does
        // not name it, the result is 0; storing unconditionally would put the local's value over
        // every tweak a file leaves out.
        if (file.GetInt(chunk, gTweakKeys[i], &value))
        {
            values[i] = value;
        }
    }
    // Comes after the loop because the report lists what the lookups above left unused.
    ReportUnknownTags(file, chunk, path);
}

int FindTweak(const char* key)
{
    for (int i = 0; i < MAX_TWEAKS; ++i)
    {
        // Compares with the table's own mixed-case keys, ignoring case, and not with gTweakKeys,
        // so a key can be found before SetDefaultTweaks has run. "debugmode" gives 3, the fourth
        // row. The end marker lies outside the loop, so "MAX" gives -1 like any unknown key.
        if (_stricmp(gTweakTable[i].mKey, key) == 0)
        {
            return i;
        }
    }
    return -1;
}

// Resets all MAX_TWEAKS values, so it must come before the files are applied, or it would wipe out
// what they set. Calling it again is harmless to the keys, which are rebuilt from the table each
// time.
void SetDefaultTweaks(int* values)
{
    for (int i = 0; i < MAX_TWEAKS; ++i)
    {
        values[i] = gTweakTable[i].mDefault;
        // Fits without a length check because both arrays are TWEAK_KEY_SIZE long. The copy is
        // needed as the table is const and ParserStrUpper changes its text in place.
        strcpy(gTweakKeys[i], gTweakTable[i].mKey);
        ParserStrUpper(gTweakKeys[i]);
    }
}

void LoadTweaks(int* values)
{
    SetDefaultTweaks(values);
    // The order of the two files sets their rank: with RezX at 1024 by default, 1280 in the system
    // file and 1920 in the user's, the last one applied wins and the value is 1920.
    ApplyTweakFile(values, TWEAK_SYSTEM_FILE, false);
    char userPath[MAX_PATH];
    UserTweakPath(userPath);
    ApplyTweakFile(values, userPath, true);
    // Tested only after both files, so either can turn the documentation on, and a 0 in the user's
    // file turns it off again even if the system file asks for it.
    if (values[eTweakAutoDocs] != 0)
    {
        WriteTweakDocs();
    }
}
