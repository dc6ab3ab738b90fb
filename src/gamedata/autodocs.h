// The documentation files of the rule files, written to the per-user folder when the AutoDocs
// tweak is set: the squad-file tags, the stats, and the skill tags.
#pragma once

constexpr const char* SQUAD_DOCS_FILE = "AUTODOCS\\SQUADDEFS.TXT";
constexpr const char* STAT_DOCS_FILE = "AUTODOCS\\SQUADSTATS.TXT";
constexpr const char* SKILL_DOCS_FILE = "AUTODOCS\\SKILLDEFS.TXT";

// SQUADDEFS.TXT and SQUADSTATS.TXT.
void WriteSquadDocs();
// SKILLDEFS.TXT.
void WriteSkillDocs();
