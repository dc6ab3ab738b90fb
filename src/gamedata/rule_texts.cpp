// The texts for the player that describe rule records in tooltips and information panels: the
// effects of a skill, its stat modifiers, a template's armour and trample values, and an addon.
// Each line begins with a line break; a value line is the localised name and the value with its
// sign ("\nAttack +5"), and a value of 0 gives no line.
#include "gamedata/side_data.h"
#include "kernel/string_store.h"
#include "kernel/wide_string.h"

#include <cstdio>

namespace
{
// Room for "IDS_ADDON_TYPE%d_%d".
constexpr u32 TEXT_TAG_SIZE = 32;

const char16_t* Numbered(const char* prefix, int number)
{
    return gStringStore->GetNumberedString(prefix, number);
}

// "\n<name> +<value>" or "\n<name> <value>", with a percent sign after the number when asked. The
// name (the numbered text "<prefix><number>") is looked up only for a line that is shown, so a
// table slot that no record uses needs no text.
void AppendValue(CWideString& text, const char* prefix, int number, s32 value, bool percent)
{
    if (value == 0)
    {
        return;
    }
    const char16_t* name = Numbered(prefix, number);
    CWideString line;
    if (percent)
    {
        line.Format(value > 0 ? u"\n%s +%d%%" : u"\n%s %d%%", name, value);
    }
    else
    {
        line.Format(value > 0 ? u"\n%s +%d" : u"\n%s %d", name, value);
    }
    text.AppendString(line);
}

void AppendLine(CWideString& text, const char16_t* words)
{
    CWideString line;
    line.Format(u"\n%s", words);
    text.AppendString(line);
}

const char16_t* AddonTypeText(u32 kind, s32 type)
{
    char tag[TEXT_TAG_SIZE];
    snprintf(tag, sizeof(tag), "IDS_ADDON_TYPE%u_%d", kind, type);
    return gStringStore->GetString(tag);
}
} // namespace

void CSideData::GetStatModifierText(const s32 values[eStatMaxStats], CWideString& text)
{
    for (int stat = 0; stat < eStatMaxStats; ++stat)
    {
        bool percent = stat == eStatTrampleFactor || stat == eStatTrampleAvoidFactor;
        AppendValue(text, "IDS_STATS", stat, values[stat], percent);
    }
}

void CSideData::GetBonusText(u32 index, CWideString& text)
{
    const TBonusDef* skill = GetBonus(index);
    GetStatModifierText(skill->mStatModifiers, text);
    for (u32 t = 0; t < SKILL_SQUAD_TYPES; ++t)
    {
        AppendValue(text, "IDS_SKILL_ATTACK", static_cast<int>(t),
                    static_cast<s32>(skill->mTagValues[esdBonusAttack0 + t]), false);
    }
    for (u32 t = 0; t < SKILL_SQUAD_TYPES; ++t)
    {
        AppendValue(text, "IDS_SKILL_DEFEND", static_cast<int>(t),
                    static_cast<s32>(skill->mTagValues[esdBonusDefend0 + t]), false);
    }
    for (u32 t = 0; t < SKILL_TERRAIN_TYPES; ++t)
    {
        AppendValue(text, "IDS_TERRAINTYPE", static_cast<int>(t),
                    static_cast<s32>(skill->mTagValues[esdBonusTerrain0 + t]), true);
    }
    u32 kinds = skill->mTagValues[esdActivatedBy];
    bool first = true;
    for (u32 kind = 0; kind < eatMaxKalderAddons && kinds != 0; ++kind)
    {
        if ((kinds & (1u << kind)) == 0)
        {
            continue;
        }
        for (u32 type = 0; type < MAX_ADDON_TYPES; ++type)
        {
            if ((skill->mActivatingTypes[kind] & (u64(1) << type)) == 0)
            {
                continue;
            }
            if (first)
            {
                AppendLine(text, gStringStore->GetString("IDS_BONUS_ACTIVATED_BY"));
                first = false;
            }
            AppendLine(text, AddonTypeText(kind, static_cast<s32>(type)));
        }
    }
}

void CSideData::GetTemplateStatsText(u32 index, CWideString& text)
{
    const CSquadTemplate* squad = GetSquadTemplate(index);
    for (int stat : {eStatMeleeArmour, eStatMissileArmour, eStatMissileDefence, eStatTrampleFactor})
    {
        AppendValue(text, "IDS_STATS", stat, squad->GetStat(static_cast<u32>(stat)), false);
    }
}

void CSideData::GetAddonText(u32 type, u32 index, bool hideCost, CWideString& text)
{
    const TAddonDef* addon = GetAddon(type, index);
    text.Append(u"\n(");
    text.Append(AddonTypeText(type, addon->mAddonType));
    text.Append(u")");
    if (addon->mSkill >= 0)
    {
        GetBonusText(static_cast<u32>(addon->mSkill), text);
    }
    if (!hideCost)
    {
        CWideString line;
        line.Format(u"\n%s %d", gStringStore->GetString("IDS_COST"), addon->mCost);
        text.AppendString(line);
    }
}
