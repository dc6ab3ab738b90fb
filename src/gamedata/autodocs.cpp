// Writing the rule documentation files: the common header, then one entry per tag.
#include "gamedata/autodocs.h"

#include "gamedata/bonus_def.h"
#include "gamedata/squad_template.h"
#include "gamedata/stats.h"
#include "kernel/report.h"
#include "kernel/tweak.h"
#include "kernel/user_file_hook.h"

#include <cstdio>

namespace
{
// The tags from BonusTerrain0 on have no handling of their own and a placeholder text.
const char* const gSkillTagDocs[esdBonusTerrain0] = {
    "//The bonus name, must be first in the bonus def\nBonus",
    "//The string ID of the bonus, zero based on IDS_KALDER_BONUS\nBonusStringID",
    "//* Formation that this skill gives the squad\nFormationBonus",
    "//Gives a defence bonus against this squad TYPE\nBonusDefendType",
    "//Gives an attack bonus against this squad TYPE\nBonusAttackType",
    "//Flag to denote armour piercing\nBonusAP",
    "//Flag to denote armour piercing missile\nBonusMissileAP",
    "//* This bonus requires another\nBonusRequires",
    "//This bonus replaces another\nBonusReplaces",
    "//The cost - in skill points\nBonusCost",
    "//* This addon needs to be equiped for the skill to be enabled\nActivatedBy",
    "//0 means doesn't care, 1 activated by cavalry, 2 activated when non-cavalry\n"
    "CavalryActivated",
    "//<type> <bonus> the bonus is added to the % effectiveness in the calc\nBonusTerrain",
    "//<squadtype> <level>, e.g. heavy inf etc, not specific squad types and the level at which "
    "can be used\nUsedBy",
    "//The type of the skill, 0 1 2 are attack, defence, and misc, defaults to -1 \nGroup",
};
} // namespace

// One file pointer serves both files in turn, so the squad tag file has to be closed before the
// pointer is reused for the stats, or its handle would be lost.
void WriteSquadDocs()
{
    FILE* fp = OpenKernelUserFile(SQUAD_DOCS_FILE, "w");
    VASSERT(fp && "AUTODOCS failed to open SQUADDEFS.TXT");
    fprintf(fp, "%s", AUTODOC_HEADER);
    for (const TSquadFileTag& tag : gSquadFileTags)
    {
        // The description becomes a line starting with two slashes, followed by the bare tag and a
        // blank line.
        fprintf(fp, "//%s\n%s\n\n", tag.mDescription, tag.mTag);
    }
    fclose(fp);
    fp = OpenKernelUserFile(STAT_DOCS_FILE, "w");
    VASSERT(fp && "AUTODOCS failed to open SQUADSTATS.TXT");
    fprintf(fp, "%s", AUTODOC_HEADER);
    // Names and descriptions are parallel arrays indexed by stat number, so a new stat needs an
    // entry at the same position in both.
    for (int stat = 0; stat < eStatMaxStats; ++stat)
    {
        fprintf(fp, "//%s\n%s\n\n", gStatDescriptions[stat], gStatNames[stat]);
    }
    fclose(fp);
}

void WriteSkillDocs()
{
    FILE* fp = OpenKernelUserFile(SKILL_DOCS_FILE, "w");
    VASSERT(fp && "AUTODOCS failed to open SKILLDEFS.txt");
    fprintf(fp, "%s", AUTODOC_HEADER);
    // Entries follow the enum order: tags 0 to 14 take their text from gSkillTagDocs, and 15 to 62
    // get the placeholder above their name.
    for (int tag = 0; tag < esdNumberOfBonusTags; ++tag)
    {
        if (tag < esdBonusTerrain0)
        {
            // These texts already hold the slashes and the tag name, so just the blank line is
            // added. They go through %s because the BonusTerrain text contains a percent sign. A
            // tag added before esdBonusTerrain0 needs a text at its own index, or a null pointer
            // would be printed.
            fprintf(fp, "%s\n\n", gSkillTagDocs[tag]);
        }
        else
        {
            fprintf(fp, "//Holder - not used\n%s\n\n", gSkillTagNames[tag]);
        }
    }
    fclose(fp);
}
