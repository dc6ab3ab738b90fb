// The animation sets of the squads of a headless battle, composed as the battle view composes
// them when it builds a squad's appearance: the rule tables' first set, the weapon's set in its
// place, and the shield's set over the kinds it lists; each animation's frame count comes from
// the unit model the squad's template names ("DATA\BATTLE\UNITS\<asset>_0.gr2"), as the view's
// squad renderer counts them. The models are loaded on the null render device once per template
// and kept until FreeSquadAnimationModels, which the headless data calls before it goes.
#pragma once

class CArmySquad;

// Fills the army squad's run-time animation set.
void PrepareSquadAnimations(CArmySquad& squad);
void FreeSquadAnimationModels();
