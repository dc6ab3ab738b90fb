// What squads look like in 3D, shared by the battle screen and the army list's squad display.
//
// BuildSquadAppearance composes one army squad's appearance for one level of detail: the weapon
// and shield models and textures its render squad carries, the animation set its men play (the
// weapon's set, with the kinds the shield's set defines taken from the shield; a two-handed
// weapon leaves the shield off), each animation's index in the unit mesh and its frame count. It
// stores the composed set in the army squad and gives the army squad the skills its addons grant.
// The render squad must already be bound to its template (CSquadManager::SetupSquadRender).
//
// ApplyLighting makes a lighting set current: the device's two lights and ambient colour, the
// light globals of the squad pass, the model effects and the forest, the bloom settings and the
// battle display's shadow colour.
#pragma once

#include "gamedata/animation_set.h"
#include "kernel/types.h"

class CArmySquad;
class CBattleDisplay;
class CLighting;
class CVSquad;

// Levels of detail from this one on carry an addon's far model.
constexpr u32 FAR_ADDON_LOD = 2;
// The high four bits of an appearance byte choose the addon texture variant.
constexpr u32 ADDON_VARIANT_SHIFT = 4;

// The animation set an army squad's addons give it: animation set 0 of the rule tables, replaced
// by the weapon's set, with each kind the shield's set defines (a count not 0) taken from it
// unless the weapon is two-handed. Frame counts are left as the sets hold them.
CAnimationSet ComposeAnimationSet(const CArmySquad& squad);

void BuildSquadAppearance(CArmySquad* squad, CVSquad* render, u32 lod);

// The display receives the set's shadow colour; null where no battle display exists.
void ApplyLighting(const CLighting* lighting, CBattleDisplay* display);
