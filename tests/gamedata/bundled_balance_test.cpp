// The bundled troops as a player weighs them: no troop is simply worse than another of its kind
// for its price, each side keeps its character, and missile ranges are short enough that range
// counts on the bundled maps.
//
// A troop is judged as the army list sells it: its template's men and starting skill, its
// default weapon and shield (or the first it may carry), the skills those give it in battle, and
// the price of all of it.
#include "battle/battle_map.h"
#include "battle/battle_squad.h"
#include "bundled_rules_fixture.h"
#include "gamedata/army.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
// Stands for the numbers that mean nothing for a troop (the range of a squad that cannot shoot):
// below every real value, and equal for two troops that both lack them.
constexpr s32 NOT_APPLICABLE = INT_MIN;

s32 FirstAllowedAddon(const CSquadTemplate& squad, u32 type)
{
    for (u32 i = 0; i < gSideData->mAddonCount[type]; ++i)
    {
        if (squad.IsAddonAllowed(type, i))
        {
            return static_cast<s32>(i);
        }
    }
    return -1;
}

CArmySquad BoughtSquad(u32 t)
{
    const CSquadTemplate& squad = *gSideData->GetSquadTemplate(t);
    CArmySquad bought;
    bought.mTemplate = t;
    bought.mMen = squad.mOrigMen;
    if (squad.mStartingBonus >= 0)
    {
        bought.SetBonus(static_cast<u32>(squad.mStartingBonus));
    }
    for (u32 type = 0; type < eatMaxKalderAddons; ++type)
    {
        const s32 addon = squad.mDefaultAddons[type] >= 0 ? squad.mDefaultAddons[type]
                                                          : FirstAllowedAddon(squad, type);
        if (addon < 0)
        {
            continue;
        }
        bought.mAddons[type] = static_cast<u32>(addon) + 1;
        const s32 skill = gSideData->GetAddon(type, static_cast<u32>(addon))->mSkill;
        if (skill >= 0)
        {
            bought.SetBonus(static_cast<u32>(skill));
        }
    }
    return bought;
}

// What a troop offers for its cost, every number oriented so that more is better.
struct TOffer
{
    std::string mName;
    s32 mCost;
    std::vector<s32> mValues;
    const CSquadTemplate* mTemplate;
};

void AddShooting(const CSquadTemplate& squad, const CArmySquad& bought, std::vector<s32>* values)
{
    const bool blasts = squad.mBlastLength > 0;
    const bool shoots = squad.mCanShoot && !blasts;
    auto add = [&](bool applies, s32 value)
    { values->push_back(applies ? value : NOT_APPLICABLE); };
    values->push_back(squad.mCanShoot ? 1 : 0);
    add(squad.mCanShoot, bought.GetStat(eStatMaxRange));
    add(squad.mCanShoot, -bought.GetStat(eStatReload));
    add(shoots, bought.GetStat(eStatMissileAttack));
    add(shoots, bought.GetStat(eStatMissileDamage));
    add(blasts, squad.mBlastLength);
    add(blasts, squad.mBlastKillChance);
    add(blasts, -squad.mBlastAccuracy);
    add(blasts, squad.mBlastArc);
}

TOffer OfferOf(u32 t)
{
    const CSquadTemplate& squad = *gSideData->GetSquadTemplate(t);
    const CArmySquad bought = BoughtSquad(t);
    TOffer offer{gSideData->mSquadTemplateNames[t], bought.GetCost(), {}, &squad};
    std::vector<s32>& values = offer.mValues;
    values.push_back(squad.mOrigMen);
    for (u32 stat :
         {eStatAttack, eStatDefence, eStatMeleeArmour, eStatArmourPenetration, eStatMorale,
          eStatSpeed, eStatRunSpeed, eStatTrampleFactor, eStatMissileDefence, eStatMissileArmour,
          eStatCardBonus, eStatTrampleAvoidFactor, eStatRaiseMorale})
    {
        values.push_back(bought.GetStat(stat));
    }
    for (u32 stat : {eStatFatigue, eStatUnitDeathImpact, eStatUnitDeathMaxImpact})
    {
        values.push_back(-bought.GetStat(stat));
    }
    for (u32 state = 0; state < TRAMPLE_STATES; ++state)
    {
        values.push_back(squad.mTrampleChances[state]);
        values.push_back(squad.mTrampleAvoidChances[state]);
    }
    for (u32 tag = esdBonusTerrain0; tag < esdNumberOfBonusTags; ++tag)
    {
        values.push_back(bought.GetBonusTagTotal(tag));
    }
    values.push_back(squad.mFixed ? 0 : 1);
    AddShooting(squad, bought, &values);
    return offer;
}

// Whether every bit of the first set is in the second, and whether the second holds more.
void CompareSets(const u32* a, const u32* b, u32 words, bool* within, bool* more)
{
    for (u32 w = 0; w < words; ++w)
    {
        *within = *within && (a[w] & ~b[w]) == 0;
        *more = *more || (b[w] & ~a[w]) != 0;
    }
}

// Whether b gives all that a gives and more, for no more gold: the same or better in every
// number, every weapon, shield and formation of a among its own.
bool Outclasses(const TOffer& b, const TOffer& a)
{
    if (b.mCost > a.mCost)
    {
        return false;
    }
    bool more = b.mCost < a.mCost;
    for (size_t i = 0; i < a.mValues.size(); ++i)
    {
        if (b.mValues[i] < a.mValues[i])
        {
            return false;
        }
        more = more || b.mValues[i] > a.mValues[i];
    }
    bool within = true;
    for (u32 type = 0; type < eatMaxKalderAddons; ++type)
    {
        CompareSets(a.mTemplate->mAllowedAddons[type], b.mTemplate->mAllowedAddons[type],
                    ADDON_SET_WORDS, &within, &more);
    }
    CompareSets(&a.mTemplate->mFormationFlags, &b.mTemplate->mFormationFlags, 1, &within, &more);
    return within && more;
}

std::vector<TOffer> AllOffers()
{
    std::vector<TOffer> offers;
    for (u32 t = 0; t < gSideData->GetNumSquadTemplates(); ++t)
    {
        offers.push_back(OfferOf(t));
    }
    return offers;
}

// The comparison itself, on two offers made up here: without it, a comparison that never finds
// anything would pass the bundled data.
TEST(TroopOffers, OneOutclassesAnotherOnlyWhenNoWorseAnywhereForNoMoreGold)
{
    CSquadTemplate plain;
    TOffer cheap{"cheap", 100, {10, 20}, &plain};
    struct TCase
    {
        TOffer mOther;
        bool mOutclasses;
    };
    const TCase cases[] = {
        {{"same", 100, {10, 20}, &plain}, false},
        {{"cheaper", 90, {10, 20}, &plain}, true},
        {{"stronger", 100, {11, 20}, &plain}, true},
        {{"trade", 90, {9, 25}, &plain}, false},
        {{"dearer and stronger", 110, {12, 22}, &plain}, false},
    };
    for (const TCase& c : cases)
    {
        EXPECT_EQ(Outclasses(c.mOther, cheap), c.mOutclasses) << c.mOther.mName;
    }
    CSquadTemplate armed;
    armed.AllowAddon(eatWeapon, 3);
    TOffer sameButArmed{"armed", 100, {10, 20}, &armed};
    EXPECT_TRUE(Outclasses(sameButArmed, cheap));
    EXPECT_FALSE(Outclasses(cheap, sameButArmed));
}

TEST_F(BundledRules, NoTroopIsSimplyWorseThanAnotherOfItsKindForItsPrice)
{
    const std::vector<TOffer> offers = AllOffers();
    for (const TOffer& a : offers)
    {
        for (const TOffer& b : offers)
        {
            if (&a != &b && a.mTemplate->mSquadType == b.mTemplate->mSquadType)
            {
                EXPECT_FALSE(Outclasses(b, a))
                    << b.mName << " gives all that " << a.mName << " gives and more, for "
                    << b.mCost << " gold against " << a.mCost;
            }
        }
    }
}

// The best value of a stat among the troops of one kind that a side recruits, or
// NOT_APPLICABLE when it has none (or, for speed, only engines that never move).
s32 BestOfSide(const std::vector<TOffer>& offers, u32 side, s32 type, u32 stat)
{
    s32 best = NOT_APPLICABLE;
    for (const TOffer& offer : offers)
    {
        const CSquadTemplate& squad = *offer.mTemplate;
        if (squad.mSquadType == type && (squad.mRecruitingSides & (1u << side)) != 0 &&
            !(stat == eStatSpeed && squad.mFixed))
        {
            best = std::max(best, BoughtSquad(squad.mTemplateIndex).GetStat(stat));
        }
    }
    return best;
}

// Aldermark fields the best-armoured troop of every kind, Saremi the fastest, Nordhaven the
// hardest-hitting men on foot and the general who hits hardest.
TEST_F(BundledRules, EverySideKeepsItsCharacter)
{
    struct TCharacter
    {
        const char* mSide;
        u32 mStat;
        std::vector<const char*> mKinds; // empty: every kind the side shares with another
    };
    const TCharacter characters[] = {
        {"ALDERMARK", eStatMeleeArmour, {}},
        {"SAREMI", eStatSpeed, {}},
        {"NORDHAVEN", eStatAttack, {"SPEARMEN", "SWORDSMEN", "GENERAL"}},
    };
    const std::vector<TOffer> offers = AllOffers();
    for (const TCharacter& character : characters)
    {
        const int side = gSideData->FindSide(character.mSide);
        ASSERT_GE(side, 0) << character.mSide;
        std::vector<s32> kinds;
        for (const char* kind : character.mKinds)
        {
            kinds.push_back(gSideData->FindSquadType(kind));
            ASSERT_GE(kinds.back(), 0) << kind;
        }
        for (u32 type = 0; kinds.empty() && type < gSideData->mNumSquadTypes; ++type)
        {
            kinds.push_back(static_cast<s32>(type));
        }
        u32 compared = 0;
        for (s32 type : kinds)
        {
            const s32 own = BestOfSide(offers, static_cast<u32>(side), type, character.mStat);
            for (u32 other = 0; other < gSideData->GetNumberOfSides(); ++other)
            {
                const s32 theirs = BestOfSide(offers, other, type, character.mStat);
                if (other == static_cast<u32>(side) || own == NOT_APPLICABLE ||
                    theirs == NOT_APPLICABLE)
                {
                    continue;
                }
                ++compared;
                EXPECT_GT(own, theirs)
                    << character.mSide << " against " << gSideData->GetSide(other)->mName << " in "
                    << gStatNames[character.mStat] << " of " << gSideData->mSquadTypeNames[type];
            }
        }
        EXPECT_GE(compared, kinds.size()) << character.mSide;
    }
}

// The shortest way across the playable ground of the bundled maps, in squares.
s32 ShortestMapSpan()
{
    s32 shortest = INT_MAX;
    for (const auto& entry : std::filesystem::directory_iterator("data/battle/maps"))
    {
        const std::string name = entry.path().filename().string();
        if (name.rfind("size_", 0) != 0)
        {
            continue;
        }
        FILE* file = fopen(entry.path().c_str(), "r");
        s32 width = 0;
        s32 height = 0;
        const bool read = file != nullptr && fscanf(file, " %d %d ", &width, &height) == 2;
        if (file != nullptr)
        {
            fclose(file);
        }
        EXPECT_TRUE(read) << name;
        shortest = std::min(shortest, std::min(width, height) - 2 * MAP_BORDER_SQUARES);
    }
    return shortest;
}

// A troop that outranges the whole map gains nothing from more range, and its range is then no
// trade against another's.
TEST_F(BundledRules, MissileRangesFallShortOfTheBundledMaps)
{
    const s32 span = ShortestMapSpan();
    ASSERT_LT(span, INT_MAX) << "no bundled map";
    u32 shooters = 0;
    for (u32 t = 0; t < gSideData->GetNumSquadTemplates(); ++t)
    {
        if (!gSideData->GetSquadTemplate(t)->mCanShoot)
        {
            continue;
        }
        ++shooters;
        const float reach = float(BoughtSquad(t).GetStat(eStatMaxRange)) * RANGE_SQUARES_PER_STAT;
        EXPECT_LT(reach, float(span)) << gSideData->mSquadTemplateNames[t];
    }
    EXPECT_GT(shooters, 0u);
}
} // namespace
