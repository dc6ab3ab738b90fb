// The headless runner's stand-ins for the battle view while a mission script runs: what the
// script asks of the view (texts, effects, rewards, the camera, the pause, the rain, popups) is
// printed as a line of the run, "<tick> mission <what>", with squads named by their script ids.
// Quest variables are those of no campaign, and the local player commands side 0.
#pragma once

#include "battle_runner.h"

// Points the hooks at the output for one run of the mission script, at the combat object's
// tick; null output puts back the hooks there were before.
void SetMissionOutput(const TBattleOutput* output);
