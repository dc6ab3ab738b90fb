// The rule tables at start-up: the battle simulation's terrain types, then the side data that
// reads every rule file. The game object will make them once it exists; until then the start-up
// makes them here, in the same place of the sequence (after the sound manager, whose sample list
// the squad templates check their sounds against) and frees them before the textures go. They
// load models, so a start-up whose render device failed goes on without them.
#pragma once

// Reads "DATA\TERRAIN.TXT" and builds gSideData; every fault of a rule file stops the program.
void CreateRuleTables();
// Deletes gSideData when it exists.
void FreeRuleTables();
