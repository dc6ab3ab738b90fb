// The check of a whole army record against the rule tables, for records that come from files or
// from the peer: every count within its record, every index within its table, every squad title
// terminated inside its field (the army's own name is bytes that are only stored and sent), every
// level and experience count within what the rules reach, and every squad of a template its side
// fields, with no more men than such a squad can have (a peer cannot field a general of 128
// men), unless the army is one the data set's author laid out (EArmyFielding). The first fault
// found is described; a record that passes can be used by every rule without reaching an
// assertion.
//
// The decor byte is not checked: its variant is looked up against the number of textures the
// addon has in the data folder, and the texture list answers a variant beyond them with a
// warning and the first one.
#include "gamedata/army.h"
#include "gamedata/side_data.h"

#include <cstdarg>
#include <cstdio>

namespace
{
bool Fault(char* problem, u32 size, const char* format, ...) __attribute__((format(printf, 3, 4)));

bool Fault(char* problem, u32 size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vsnprintf(problem, size, format, args);
    va_end(args);
    return true;
}

bool IsTerminated(const char16_t* text, u32 chars)
{
    for (u32 i = 0; i < chars; ++i)
    {
        if (text[i] == 0)
        {
            return true;
        }
    }
    return false;
}

u32 CardCount(const CSideData& rules)
{
    return rules.mCardTable != nullptr ? rules.mCardTable->mCardCount : 0;
}

// For every template, the most men a squad of it may hold in an army of the side, 0 when the side
// does not field it: a side fields the templates it recruits with their men, and those that they
// convert to, whose squads keep the men they had.
void FieldedMen(const CSideData& rules, u32 side, u32 (&most)[MAX_SQUAD_TEMPLATES])
{
    const u32 count = rules.mNumSquadTemplates;
    for (u32 t = 0; t < count; ++t)
    {
        const CSquadTemplate& squad = *rules.mSquadTemplates[t];
        most[t] = (squad.mRecruitingSides & (1u << side)) != 0 ? squad.mOrigMen : 0;
    }
    for (bool changed = true; changed;)
    {
        changed = false;
        for (u32 t = 0; t < count; ++t)
        {
            for (u32 j = 0; most[t] != 0 && j < count; ++j)
            {
                if (rules.mSquadTemplates[t]->mUpgradeTargets[j] != 0 && most[j] < most[t])
                {
                    most[j] = most[t];
                    changed = true;
                }
            }
        }
    }
}

bool FindFieldingProblem(const CSideData& rules, const CArmy& army, char* problem, u32 size)
{
    u32 most[MAX_SQUAD_TEMPLATES];
    FieldedMen(rules, army.mSide, most);
    for (u32 s = 0; s < army.mSquadCount; ++s)
    {
        const CArmySquad& squad = army.mSquads[s];
        const char* name = rules.mSquadTemplateNames[squad.mTemplate];
        if (most[squad.mTemplate] == 0)
        {
            return Fault(problem, size, "squad %u is a %s squad, which the side %s does not field",
                         s, name, rules.mSides[army.mSide].mName);
        }
        if (squad.mMen > most[squad.mTemplate])
        {
            return Fault(problem, size, "squad %u has %u men, more than %s squads have (%u)", s,
                         squad.mMen, name, most[squad.mTemplate]);
        }
    }
    return false;
}

bool FindSquadProblem(const CSideData& rules, const CArmySquad& squad, u32 index, char* problem,
                      u32 size)
{
    if (!IsTerminated(squad.mName, SQUAD_NAME_CHARS))
    {
        return Fault(problem, size, "squad %u has a name without an end", index);
    }
    if (squad.mTemplate >= rules.mNumSquadTemplates)
    {
        return Fault(problem, size, "squad %u names template %u of %u", index, squad.mTemplate,
                     rules.mNumSquadTemplates);
    }
    if (squad.mMen == 0 || squad.mMen > MAX_MEN_PER_SQUAD || squad.mWounded > squad.mMen)
    {
        return Fault(problem, size, "squad %u has %u men and %u wounded", index, squad.mMen,
                     squad.mWounded);
    }
    if (squad.mLevel > MAX_SQUAD_LEVEL)
    {
        return Fault(problem, size, "squad %u is at level %u, at most %u", index, squad.mLevel,
                     MAX_SQUAD_LEVEL);
    }
    if (squad.mExperience > MAX_SQUAD_EXPERIENCE)
    {
        return Fault(problem, size, "squad %u has %u experience, at most %u", index,
                     squad.mExperience, MAX_SQUAD_EXPERIENCE);
    }
    for (u32 kind = 0; kind < eatMaxKalderAddons; ++kind)
    {
        if (squad.mAddons[kind] > rules.mAddonCount[kind])
        {
            return Fault(problem, size, "squad %u carries addon %u of kind %u, of %u", index,
                         squad.mAddons[kind], kind, rules.mAddonCount[kind]);
        }
    }
    for (u32 bonus = rules.mBonusCount; bonus < MAX_KALDER_BONUSES; ++bonus)
    {
        if (squad.HasBonus(bonus))
        {
            return Fault(problem, size, "squad %u owns skill %u of %u", index, bonus,
                         rules.mBonusCount);
        }
    }
    return false;
}
} // namespace

bool FindArmyProblem(const CSideData& rules, const CArmy& army, char* problem, u32 size,
                     EArmyFielding fielding)
{
    problem[0] = 0;
    if (army.mSquadCount > MAX_ARMY_SQUADS)
    {
        return Fault(problem, size, "%u squads, at most %u", army.mSquadCount, MAX_ARMY_SQUADS);
    }
    if (army.mSide >= rules.mNumSides)
    {
        return Fault(problem, size, "side %u of %u", army.mSide, rules.mNumSides);
    }
    if (army.mArmySize < 0 || army.mArmySize >= static_cast<s32>(ARMY_SIZES))
    {
        return Fault(problem, size, "army size %d is none of the %u", army.mArmySize, ARMY_SIZES);
    }
    u32 cards = CardCount(rules);
    for (u32 c = cards; c < MAX_CARDS; ++c)
    {
        if (army.mCards[c] != 0)
        {
            return Fault(problem, size, "%u copies of card %u, of %u cards", army.mCards[c], c,
                         cards);
        }
    }
    for (u32 d = 0; d < DECK_SLOTS; ++d)
    {
        if (army.mDeck[d] > cards)
        {
            return Fault(problem, size, "deck slot %u holds card %u, of %u cards", d, army.mDeck[d],
                         cards);
        }
    }
    for (u32 s = 0; s < army.mSquadCount; ++s)
    {
        if (FindSquadProblem(rules, army.mSquads[s], s, problem, size))
        {
            return true;
        }
    }
    return fielding == eArmyFieldedBySide && FindFieldingProblem(rules, army, problem, size);
}
