// Rule tables for the army tests, read from small files through the readers (the addons, whose
// reader needs model files, are entered as their reader leaves them), and helpers that build
// squads and armies on them.
#pragma once

#include "gamedata/army.h"
#include "gamedata/game_limits.h"
#include "rule_fixture.h"

#include <string>

namespace test
{
// Skills: 0 STRONG, 1 TOUGHER (replaces STRONG), 2 RIDER (cavalry only), 3 FOOTMAN (never for
// cavalry), 4 SHIELDED (with a round shield), 5 SPEARWORK (with a spear and a round shield),
// 6 MASKED (a weapon mask), 7 BRACED (against horse, in the forest).
// Templates: 0 FOOT (spearmen of the north, 40 men, who may be converted to archers), 1 HORSE
// (cavalry of the south, 20 men), 2 ARCHER (both sides, 30 men).
class ArmyTest : public RuleTest
{
protected:
    ArmyTest()
    {
        Write("data/formations.csv", "1\n1\n1\n0\n0\n0\nLINE\n0\n");
        Write("data/addontypes.txt", "WEAPON SPEAR\nWEAPON BOW\nSHIELD ROUND\n");
        Write("data/skills.csv",
              "Skills\n"
              "Bonus,BonusReplaces,ActivatedBy,ActivatedBy,CavalryActivated,BonusAttackType,"
              "BonusDefendType,BonusTerrain FOREST,Attack,MissileDefence,WeaponMask,"
              "TrampleFactor,UsedBy\n"
              "STRONG,,,,,,,,5,-3,,,ALL 1\n"
              "TOUGHER,STRONG,,,,,,,2,,,,\n"
              "RIDER,,,,1,,,,10,,,,\n"
              "FOOTMAN,,,,2,,,,20,,,,\n"
              "SHIELDED,,ROUND,,,,,,1,,,,\n"
              "SPEARWORK,,SPEAR,ROUND,,,,,3,,,,\n"
              "MASKED,,,,,,,,,,4,,\n"
              "BRACED,,,,,HORSE 7,HORSE 4,12,,,,20,\n");
        Write("data/sides.txt", "[NORTH]\nSTRING N\nDECOR 35\n[SOUTH]\nSTRING S\n");
        Write("data/animations.txt", "[FOOT]\nWAIT 0 0 0 IDLE\n");
        CSideData& sides = Sides();
        sides.LoadFormations();
        sides.LoadSkills();
        sides.LoadSides();
        sides.LoadAnimationSets(ANIMATIONS_FILE);
        AddAddon(eatWeapon, "SPEAR", 0, 10, false, -1);
        AddAddon(eatWeapon, "PIKE", 0, 25, true, -1);
        AddAddon(eatWeapon, "BOW", 1, 15, false, -1);
        AddAddon(eatShield, "ROUND", 0, 5, false, 4);
        Write("data/squads.csv",
              "Squads\n"
              "Name,Type,Men,Cost,MadeBy,MadeBy,IsCavalry,WeaponMask,Weapon,Weapon,Shield,"
              "SkillPoints,UpgradeTo\n"
              "FOOT,SPEAR,40,100,NORTH,,0,5,*SPEAR,PIKE,ROUND,\"0 1 2 3\",ARCHER\n"
              "HORSE,HORSE,20,300,SOUTH,,1,0,,,,0,\n"
              "ARCHER,BOW,30,150,NORTH,SOUTH,0,0,BOW,,,0,\n");
        sides.LoadSquadTemplates();
        gSideData = &sides;
    }
    ~ArmyTest() override { gSideData = nullptr; }

    void AddAddon(u32 type, const char* name, s32 addonType, s32 cost, bool twoHanded, s32 skill)
    {
        CSideData& sides = Sides();
        TAddonDef& addon = sides.mAddons[type * MAX_KALDER_ADDONS + sides.mAddonCount[type]];
        strcpy(addon.mName, name);
        addon.mIndex = sides.mAddonCount[type]++;
        addon.mAddonType = addonType;
        addon.mCost = cost;
        addon.mTwoHanded = twoHanded;
        addon.mSkill = skill;
        addon.mAnimSet = -1;
    }

    // A squad of a template with its men, the addon indices (+ 1, 0 none) and the skills given.
    static CArmySquad Squad(u32 templateIndex, u32 weapon, u32 shield,
                            std::initializer_list<u32> skills = {})
    {
        CArmySquad squad;
        squad.mTemplate = templateIndex;
        squad.mMen = gSideData->GetSquadTemplate(templateIndex)->mOrigMen;
        squad.mAddons[eatWeapon] = weapon;
        squad.mAddons[eatShield] = shield;
        for (u32 skill : skills)
        {
            squad.SetBonus(skill);
        }
        const char16_t title[] = u"Test squad";
        memcpy(squad.mName, title, sizeof(title));
        return squad;
    }
};
} // namespace test
