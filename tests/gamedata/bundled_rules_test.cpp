// The bundled data set's rules: the tables load whole with no warning, every name they give a
// file resolves to a file of the data folder, the cards and the skirmish armies load, and the
// generated tables of docs/rules.md show what the tables hold.
#include "bundled_rules_fixture.h"
#include "engine/addon_mesh.h"
#include "engine/granny_mesh.h"
#include "engine/squad_effect.h"
#include "gamedata/addon_models.h"
#include "gamedata/army.h"
#include "kernel/parser_file.h"
#include "kernel/wide_string.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win32/crt.h"

namespace
{
// Whether the game path names a file of the data folder.
bool Exists(const std::string& path)
{
    // A file that is there but cannot be opened counts as missing too. The paths are relative, so
    // the answer depends on the working folder that SetUpTestSuite enters before any test of the
    // suite runs.
    FILE* file = fopen(path.c_str(), "rb");
    if (file != nullptr)
    {
        fclose(file);
    }
    return file != nullptr;
}

// The suite copies the device's log into sLog after the CSideData is built and before LoadCards
// runs, so anything logged while the default card file loads is not looked at here.
TEST_F(BundledRules, LoadWholeWithNoWarning)
{
    // The whole log is printed when one of the two searches finds its text, so the failing line
    // can be read straight from the test's output.
    EXPECT_EQ(sLog.find("WARNING"), std::string::npos) << sLog;
    EXPECT_EQ(sLog.find("Unknown Command"), std::string::npos) << sLog;
    // These are lower bounds: the data may gain sides, templates, bonuses, addons and formations
    // without touching the test, and only a shrunken table fails.
    EXPECT_GE(gSideData->GetNumberOfSides(), 3u);
    EXPECT_GE(gSideData->GetNumSquadTemplates(), 24u);
    EXPECT_GE(gSideData->mBonusCount, 20u);
    EXPECT_GE(gSideData->mAddonCount[eatWeapon], 8u);
    EXPECT_GE(gSideData->mAddonCount[eatShield], 3u);
    EXPECT_GE(gSideData->mNumFormations, 4u);
    // This one is exact, since the squad types loaded must match the list of type names one for
    // one.
    EXPECT_EQ(gSideData->mNumSquadTypes, gSquadTypeNameCount);
}

// Every side fields spearmen, swordsmen, missile troops, riders, an engine and a general.
TEST_F(BundledRules, EverySideHasEightTemplatesOfEveryKind)
{
    // A set of squad types with one bit for each type index: a type found at index 3 sets bit 3,
    // value 8. The shift needs FindSquadType to give an index from 0 to 31.
    u32 kinds = 0;
    for (const char* type : {"SPEARMEN", "SWORDSMEN", "CAVALRY", "ARTILLERY", "GENERAL"})
    {
        kinds |= 1u << gSideData->FindSquadType(type);
    }
    // Kept apart from kinds because one of the two missile types is enough for a side, while each
    // of the five types in kinds is required.
    const u32 missiles = (1u << gSideData->FindSquadType("ARCHERS")) |
                         (1u << gSideData->FindSquadType("CROSSBOWMEN"));
    for (u32 side = 0; side < gSideData->GetNumberOfSides(); ++side)
    {
        u32 templates = 0;
        u32 types = 0;
        for (u32 t = 0; t < gSideData->GetNumSquadTemplates(); ++t)
        {
            const CSquadTemplate* squad = gSideData->GetSquadTemplate(t);
            // The mask holds one bit for each side, so a template with mask 5 counts for side 0
            // and for side 2. The same template may therefore be checked more than once, under
            // different sides.
            if ((squad->mRecruitingSides & (1u << side)) != 0)
            {
                ++templates;
                types |= 1u << squad->mSquadType;
                // A default addon of -1 means none, so each recruitable troop must start with a
                // weapon. A missing default shield is not a failure.
                EXPECT_NE(squad->mDefaultAddons[eatWeapon], -1) << t;
                EXPECT_NE(squad->mFormationFlags, 0u) << t;
                EXPECT_NE(squad->mBanner, nullptr) << t;
            }
        }
        // The count is exact: a ninth template for a side fails as surely as a seventh. Adding a
        // troop to the data means changing this number and the name of the test.
        EXPECT_EQ(templates, 8u) << gSideData->GetSide(side)->mName;
        // The types found are cut down to the required bits and must equal all of them. With
        // required bits 11011 and found bits 01111 the result is 01011, which lacks bit 4 and
        // fails.
        EXPECT_EQ(types & kinds, kinds) << gSideData->GetSide(side)->mName;
        EXPECT_NE(types & missiles, 0u) << gSideData->GetSide(side)->mName;
    }
}

TEST_F(BundledRules, EveryNamedFileExists)
{
    char path[MAX_PATH];
    // The paths are put together from the names in the tables, so a misspelt name shows up here as
    // a missing file, with the path in the message. EXPECT rather than ASSERT lets one run list
    // every missing file.
    for (u32 t = 0; t < gSideData->GetNumSquadTemplates(); ++t)
    {
        const CSquadTemplate* squad = gSideData->GetSquadTemplate(t);
        snprintf(path, sizeof(path), "%s\\%s.TGA", SQUAD_ICON_FOLDER, squad->mIconName);
        EXPECT_TRUE(Exists(path)) << path;
        // Each template needs four models, with the endings _0 to _3 added to its asset name.
        for (int level = 0; level < 4; ++level)
        {
            snprintf(path, sizeof(path), "data\\battle\\units\\%s_%d.gr2", squad->mAssetFileName,
                     level);
            EXPECT_TRUE(Exists(path)) << path;
        }
    }
    for (u32 b = 0; b < gSideData->mBonusCount; ++b)
    {
        // The icon goes by the bonus's mName from the table and not by the display name that
        // SkillName looks up.
        snprintf(path, sizeof(path), "%s\\%s.TGA", SKILL_ICON_FOLDER,
                 gSideData->GetBonus(b)->mName);
        EXPECT_TRUE(Exists(path)) << path;
    }
    for (u32 type = 0; type < eatMaxKalderAddons; ++type)
    {
        for (u32 i = 0; i < gSideData->mAddonCount[type]; ++i)
        {
            const TAddonDef* addon = gSideData->GetAddon(type, i);
            // An addon has one icon and two models, which are the two entries of mModels that the
            // next test examines.
            for (const char* ending : {"_ICON.tga", "_0.gr2", "_1.gr2"})
            {
                snprintf(path, sizeof(path), "%s\\%s%s", ADDON_FOLDER, addon->mFile, ending);
                EXPECT_TRUE(Exists(path)) << path;
            }
            // Every side's decoration picks a variant the texture has.
            EXPECT_EQ(addon->mTextureVariants, 4) << addon->mName;
            // Only the first character is compared, so a display name that starts with a capital M
            // fails.
            EXPECT_NE(addon->mDisplayName[0], u'M') << addon->mName;
        }
    }
    // The table is the one from the default card file. A test that loads another card file must
    // load the default again before it ends, as EveryCardAimedAtASquadIsDroppedOnIt does, or these
    // names would come from the wrong file.
    const CCardTable* cards = gSideData->mCardTable;
    for (u32 c = 0; c < cards->mCardCount; ++c)
    {
        for (const char* ending : {".tga", "_icon.tga"})
        {
            snprintf(path, sizeof(path), "%s\\%s%s", CARD_SCRIPT_FOLDER, cards->mCards[c].mName,
                     ending);
            EXPECT_TRUE(Exists(path)) << path;
        }
    }
}

// Every addon carries its two attachment meshes, the near model's colour texture its own, with
// the addon's blood and variant flags.
TEST_F(BundledRules, EveryAddonHasItsTwoAttachmentMeshes)
{
    // Both counts guard the flag checks below: if every addon had its blood and variant flags off,
    // those comparisons would hold with 0 on both sides and prove nothing.
    u32 bloody = 0;
    u32 varied = 0;
    for (u32 type = 0; type < eatMaxKalderAddons; ++type)
    {
        for (u32 i = 0; i < gSideData->mAddonCount[type]; ++i)
        {
            const TAddonDef* addon = gSideData->GetAddon(type, i);
            for (const TAddonMesh* model : addon->mModels)
            {
                // The checks after these two read through the pointers, so a null must end the
                // test at once. The addons after it are then not examined in that run.
                ASSERT_NE(model, nullptr) << addon->mName;
                ASSERT_NE(model->mMesh, nullptr) << addon->mName;
                EXPECT_NE(model->mVertexBuffer, nullptr) << addon->mName;
                EXPECT_NE(model->mIndexRange, nullptr) << addon->mName;
                EXPECT_NE(model->mFxTexture, nullptr) << addon->mName;
                EXPECT_EQ(model->mCopies, SQUAD_ADDON_COPIES) << addon->mName;
                EXPECT_GT(AddonTriangleCount(model), 0u) << addon->mName;
                // The mesh keeps its flags as numbers: an addon with mBlood set must have 1 in
                // mBloodHalves and one without it 0. The next check does the same for mVariant.
                EXPECT_EQ(model->mBloodHalves, addon->mBlood ? 1 : 0) << addon->mName;
                EXPECT_EQ(model->mVariants, addon->mVariant ? 1 : 0) << addon->mName;
            }
            // Entry 0 of mModels is the near model, and the addon's colour texture must be the
            // first texture of that entry's mesh.
            EXPECT_EQ(AddonColourTexture(*addon), addon->mModels[0]->mMesh->GetFirstTexture());
            bloody += addon->mBlood ? 1 : 0;
            varied += addon->mVariant ? 1 : 0;
        }
    }
    // The data set has both kinds, so both flags were carried over.
    EXPECT_GT(bloody, 0u);
    EXPECT_GT(varied, 0u);
}

// A template's model plays every animation of the sets its squads can use: the default set and
// those of the weapons and shields it may carry. The models of men on foot all hold the same
// animations, and so do those of riders: one of each is looked at, for every set of its kind.
TEST_F(BundledRules, EveryUnitModelHoldsTheAnimationsOfItsSets)
{
    // Declared before the models are opened and kept to the end of the test, so it is in force
    // while both GrannyMesh objects are built.
    CTextureFolderScope folder("DATA\\BATTLE\\UNITTEXTURES");
    // Index 0 stands for men on foot and index 1 for riders, here and in model. Both lists start
    // with set 0, the default set, so it is checked even if no addon names a set.
    std::vector<s32> sets[2] = {{0}, {0}};
    // MAX_SQUAD_TEMPLATES means that no template of the kind has been found yet.
    u32 model[2] = {MAX_SQUAD_TEMPLATES, MAX_SQUAD_TEMPLATES};
    for (u32 t = 0; t < gSideData->GetNumSquadTemplates(); ++t)
    {
        const CSquadTemplate* squad = gSideData->GetSquadTemplate(t);
        const int kind = squad->mIsCavalry ? 1 : 0;
        // Keeps the lowest template index of each kind. If templates 0 and 1 are on foot and 2
        // rides, model ends as 0 and 2.
        model[kind] = model[kind] < t ? model[kind] : t;
        for (u32 type = 0; type < eatMaxKalderAddons; ++type)
        {
            for (u32 i = 0; i < gSideData->mAddonCount[type]; ++i)
            {
                // A negative mAnimSet means the addon brings no set of its own. Two addons may
                // name the same set, which then stands in the list twice and is merely checked
                // twice.
                if (squad->IsAddonAllowed(type, i) && gSideData->GetAddon(type, i)->mAnimSet >= 0)
                {
                    sets[kind].push_back(gSideData->GetAddon(type, i)->mAnimSet);
                }
            }
        }
    }
    for (int kind = 0; kind < 2; ++kind)
    {
        // If the data had no template of this kind, model would still hold its starting value,
        // which is no index to hand to GetSquadTemplate.
        ASSERT_LT(model[kind], gSideData->GetNumSquadTemplates());
        char path[MAX_PATH];
        snprintf(path, sizeof(path), "data\\battle\\units\\%s_0.gr2",
                 gSideData->GetSquadTemplate(model[kind])->mAssetFileName);
        // Only the _0 model is opened, once for each kind, and then asked for the animations of
        // every set gathered for that kind.
        GrannyMesh mesh(path, true, false, true);
        for (s32 set : sets[kind])
        {
            const CAnimationSet& animations = gSideData->mAnimationSets[set];
            for (const CAnimSetEntry& entry : animations.mEntries)
            {
                // The entries have a fixed number of places for each kind of animation, and an
                // unused place has an empty name, so it passes without a search. A used one must
                // be found, which FindAnimation tells by an index of 0 or more.
                EXPECT_TRUE(entry.mName[0] == 0 || mesh.FindAnimation(entry.mName) >= 0)
                    << path << " " << animations.mName << " " << entry.mName;
            }
        }
    }
}

TEST_F(BundledRules, TheCardsAndTheSkirmishArmiesLoad)
{
    EXPECT_GE(gSideData->mCardTable->mCardCount, 8u);
    u32 armies = 0;
    // Army numbers need not follow one another: a number from 0 to 15 without a file is passed
    // over. The count after the loop catches the case where too few files open, which would
    // otherwise pass without checking anything.
    for (u32 n = 0; n < 16; ++n)
    {
        char path[MAX_PATH];
        snprintf(path, sizeof(path), "DATA\\SKIRMISH\\ARMY%u.SAV", n);
        CParserFile file(path, false);
        if (!file.mOpened)
        {
            continue;
        }
        ++armies;
        // The owner frees the army when the ASSERT below leaves the test early as well as at the
        // end of each round.
        std::unique_ptr<CArmy> army(new CArmy());
        char problem[ARMY_PROBLEM_SIZE];
        // The buffer handed to Read is printed as the reason when it returns false. The test stops
        // there, because the squads of an army that failed to load are not worth checking.
        ASSERT_TRUE(army->Read(file, file.FindChunk("ARMY"), problem, sizeof(problem)))
            << path << ": " << problem;
        EXPECT_GE(army->mSquadCount, 5u) << path;
        for (u32 s = 0; s < army->mSquadCount; ++s)
        {
            const CSquadTemplate* squad = gSideData->GetSquadTemplate(army->mSquads[s].mTemplate);
            // Every squad must be one that the army's own side can recruit: an army of side 2
            // needs bit 2, value 4, in the template's mask.
            EXPECT_NE(squad->mRecruitingSides & (1u << army->mSide), 0u) << path << " " << s;
            // Saved squads start at full strength, so a change of a template's men in the data
            // means that the army files holding it must change too.
            EXPECT_EQ(army->mSquads[s].mMen, squad->mOrigMen) << path << " " << s;
        }
    }
    EXPECT_GE(armies, 6u);
}

// A card aimed at a squad is played from its button only by dropping it on that squad: played at
// once it would take whatever lies under the button, or no squad at all. The same holds for
// every campaign's own card file.
TEST_F(BundledRules, EveryCardAimedAtASquadIsDroppedOnIt)
{
    // The default file is looked at first, then the card file of each named campaign. A new
    // campaign with its own cards must be added to the list to be covered.
    std::vector<std::string> files = {DEFAULT_CARDS_FILE};
    for (const char* campaign : {"@tutorial", "northmarch", "$skirmish", "#duel"})
    {
        files.push_back(std::string("DATA\\CAMPAIGNS\\") + campaign + "\\CARDS.TXT");
    }
    for (const std::string& file : files)
    {
        // Loading replaces the side data's card table, so the pointer is fetched again after each
        // load and never carried over from the file before.
        gSideData->LoadCards(file.c_str());
        const CCardTable* cards = gSideData->mCardTable;
        EXPECT_GE(cards->mCardCount, 3u) << file;
        for (u32 c = 0; c < cards->mCardCount; ++c)
        {
            const TCardDef& card = cards->mCards[c];
            // A card counts as aimed at a squad if it limits either the placement or the squad
            // types. It must then have both mPlaced and a placement, so a card with only UNITTYPE
            // lines fails twice.
            if (card.mUnitPlacement != 0 || card.mSquadTypes != 0)
            {
                EXPECT_TRUE(card.mPlaced) << file << " " << card.mName;
                EXPECT_NE(card.mUnitPlacement, 0) << file << " " << card.mName;
            }
        }
    }
    // The side data is shared by the whole suite, so the default cards are put back for the tests
    // that follow. The checks above are EXPECTs, which do not leave the test, so a failed card
    // does not skip this.
    gSideData->LoadCards(DEFAULT_CARDS_FILE);
}

// The text of a string, narrowed for the page.
std::string Narrow(const char16_t* text)
{
    CWideString wide;
    wide.Set(text);
    // Besides short names, Effects and Addons send whole texts through here, so the 256 characters
    // must be enough for the longest skill text and not just for a name.
    char buffer[256];
    return WideToNarrow(buffer, sizeof(buffer), wide);
}

// The display name of a skill.
std::string SkillName(s32 skill)
{
    // A negative index means no skill. Otherwise the number of the text comes from the bonus's
    // string tag and not from its index, so reordering the skills does not change their names.
    return skill < 0
               ? std::string("-")
               : Narrow(gStringStore->GetNumberedString(
                     "IDS_KALDER_BONUS",
                     static_cast<int>(gSideData->GetBonus(skill)->mTagValues[esdBonusStringID])));
}

// How a troop shoots: an engine's blast, or its men's missiles, or "-".
std::string Shooting(const CSquadTemplate& squad)
{
    std::ostringstream out;
    // The blast comes first: a squad with a blast length is described by it even if mCanShoot is
    // set as well. Both kinds then share the range and reload at the end, and a squad with neither
    // returns before reaching them.
    if (squad.mBlastLength > 0)
    {
        out << "blast " << squad.mBlastLength << ", kill " << squad.mBlastKillChance
            << " %, spread " << squad.mBlastAccuracy << "°, arc " << squad.mBlastArc << "°, ";
    }
    else if (squad.mCanShoot)
    {
        out << "aim " << squad.GetStat(eStatMissileAttack) << ", damage "
            << squad.GetStat(eStatMissileDamage) << ", ";
    }
    else
    {
        return "-";
    }
    out << "range " << squad.GetStat(eStatMaxRange) << ", reload " << squad.GetStat(eStatReload);
    return out.str();
}

// The weapons or shields a troop may carry, its default marked "*".
std::string Equipment(const CSquadTemplate& squad, u32 type)
{
    std::string list;
    for (u32 i = 0; i < gSideData->mAddonCount[type]; ++i)
    {
        if (squad.IsAddonAllowed(type, i))
        {
            // With addons 0 and 2 allowed and 2 the default, the list reads "A, *C". A default of
            // -1 matches no index, so nothing is starred. The middle part is made a std::string
            // because two plain character pointers cannot be added.
            list += (list.empty() ? "" : ", ") +
                    std::string(squad.mDefaultAddons[type] == static_cast<s32>(i) ? "*" : "") +
                    Narrow(gSideData->GetAddon(type, i)->mDisplayName);
        }
    }
    return list.empty() ? "-" : list;
}

// Rows are grouped by side and follow the template order within it, so a troop that two sides
// recruit gets a row under each. Header and rows must keep the same fifteen columns: five here,
// six stats and four texts. The output depends only on the loaded tables, which lets the page be
// compared word for word.
std::string Troops()
{
    std::ostringstream out;
    out << "| Side | Troop | Type | Men | Cost | Attack | Defence | Armour | Missile armour | "
           "Morale | Speed | Shooting | Skill | Weapons | Shields |\n"
           "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n";
    for (u32 side = 0; side < gSideData->GetNumberOfSides(); ++side)
    {
        for (u32 t = 0; t < gSideData->GetNumSquadTemplates(); ++t)
        {
            const CSquadTemplate* squad = gSideData->GetSquadTemplate(t);
            if ((squad->mRecruitingSides & (1u << side)) == 0)
            {
                continue;
            }
            // The cast has the stream print the number of men as digits whatever small integer
            // type holds it.
            out << "| " << gSideData->GetSide(side)->mName << " | "
                << Narrow(gStringStore->GetNumberedString("IDS_SQUADNAME", squad->mStringId))
                << " | " << gSideData->mSquadTypeNames[squad->mSquadType] << " | "
                << int(squad->mOrigMen) << " | " << squad->mCost;
            // The order of this list must follow the header from Attack to Speed, since nothing
            // else ties a value to its column.
            for (u32 stat : {eStatAttack, eStatDefence, eStatMeleeArmour, eStatMissileArmour,
                             eStatMorale, eStatSpeed})
            {
                out << " | " << squad->GetStat(stat);
            }
            out << " | " << Shooting(*squad) << " | " << SkillName(squad->mStartingBonus) << " | "
                << Equipment(*squad, eatWeapon) << " | " << Equipment(*squad, eatShield) << " |\n";
        }
    }
    return out.str();
}

// A skill's text on one line: its lines joined by "; ", the addon types after "Activated by:"
// listed with commas.
std::string Effects(u32 skill)
{
    // The lines "Attack +1", "Activated by:", "Sword" and "Axe" become "Attack +1; Activated by:
    // Sword, Axe". The separator is chosen before each line is added, from what the text ends with
    // so far.
    CWideString text;
    gSideData->GetBonusText(skill, text);
    std::istringstream lines(Narrow(text.GetText()));
    std::string line;
    std::string effects;
    bool listing = false;
    while (std::getline(lines, line))
    {
        // Skipping blank lines avoids doubled separators and also keeps line.back() below from
        // being called on an empty string.
        if (line.empty())
        {
            continue;
        }
        effects += effects.empty() ? "" : (listing ? (effects.back() == ':' ? " " : ", ") : "; ");
        effects += line;
        // Once a line has ended in a colon the listing lasts to the end of the text, so every
        // later line is joined by a comma.
        listing = listing || line.back() == ':';
    }
    return effects.empty() ? "-" : effects;
}

std::string Skills()
{
    std::ostringstream out;
    out << "| Skill | Cost | Effects |\n|---|---|---|\n";
    for (u32 b = 0; b < gSideData->mBonusCount; ++b)
    {
        const TBonusDef* skill = gSideData->GetBonus(b);
        out << "| " << SkillName(static_cast<s32>(b)) << " | ";
        // A skill with a nonzero esdBonus tag shows the word "equipment" where the others show
        // their cost.
        if (skill->mTagValues[esdBonus] != 0)
        {
            out << "equipment";
        }
        else
        {
            out << skill->mTagValues[esdBonusCost];
        }
        out << " | " << Effects(b) << " |\n";
    }
    return out.str();
}

std::string Addons()
{
    std::ostringstream out;
    out << "| Addon | Kind | Cost | Two-handed | Gives |\n|---|---|---|---|---|\n";
    for (u32 type = 0; type < eatMaxKalderAddons; ++type)
    {
        for (u32 i = 0; i < gSideData->mAddonCount[type]; ++i)
        {
            const TAddonDef* addon = gSideData->GetAddon(type, i);
            CWideString kind;
            // The kind is cut out of the addon's text: two characters are dropped and the rest is
            // taken up to the first closing bracket. In " (Axe)" the bracket is at 5, so three
            // characters from position 2 give "Axe". Without a bracket the whole rest is taken,
            // and a text shorter than two characters makes substr throw.
            gSideData->GetAddonText(type, i, true, kind);
            std::string kindText = Narrow(kind.GetText());
            out << "| " << Narrow(addon->mDisplayName) << " | "
                << kindText.substr(2, kindText.find(')') - 2) << " | " << addon->mCost << " | "
                << (addon->mTwoHanded ? "yes" : "no") << " | " << SkillName(addon->mSkill)
                << " |\n";
        }
    }
    return out.str();
}

// The page with each generated block replaced by its table.
std::string Generated(std::string page)
{
    // The names must match those in the page's markers. All three tables are built before the page
    // is searched.
    const std::pair<const char*, std::string> blocks[] = {
        {"troops", Troops()}, {"skills", Skills()}, {"addons", Addons()}};
    for (const auto& [name, table] : blocks)
    {
        // The line break belongs to the marker, so the table begins on the line below it.
        const std::string open = std::string("<!-- generated: ") + name + " -->\n";
        size_t start = page.find(open);
        // Searching from the start marker finds the end that belongs to this block and not that of
        // an earlier one. If the start was not found, this search begins past the end of the page
        // and fails as well.
        size_t end = page.find("<!-- end -->", start);
        if (start == std::string::npos || end == std::string::npos)
        {
            // An empty page is the sign that a marker is lacking, which the test turns into its
            // own message.
            return "";
        }
        // Both markers stay in place, so the page can be generated again. For the troops block the
        // marker is 27 characters long: with start at 100 and end at 400, the 273 characters from
        // 127 are replaced. Each table ends in a line break, which keeps the end marker on its own
        // line.
        page.replace(start + open.size(), end - start - open.size(), table);
    }
    return page;
}

TEST_F(BundledRules, DocsShowTheTables)
{
    const std::string path = std::string(VANDRE_SOURCE_ROOT) + "/docs/rules.md";
    const std::string page = test::ReadWholeFile(path);
    const std::string expected = Generated(page);
    // This stands before the writing, so a page without its markers is never overwritten by the
    // empty result.
    ASSERT_FALSE(expected.empty()) << "docs/rules.md lacks a generated block";
    // Any value of the variable turns writing on, even 0. The comparison below still uses the page
    // as it was read, so the run that updates an outdated page reports the difference and the next
    // run passes.
    if (getenv("VANDRE_UPDATE_DOCS") != nullptr)
    {
        test::WriteWholeFile(path, expected);
    }
    EXPECT_EQ(page, expected) << "docs/rules.md is out of date: run this test with "
                                 "VANDRE_UPDATE_DOCS=1";
}
} // namespace
