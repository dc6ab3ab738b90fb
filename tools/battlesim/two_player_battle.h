// The headless runner's two-player battle: two battlesim processes play one battle script over
// UDP through the lock-step layer, each the player of one side, as two games do. The host (side
// 0) opens a port on the loopback address and writes its number to a file; the guest (side 1)
// greets it there until the host answers. Then each sends its side's army through the layer and
// deploys both once the peer's has arrived, both start, and the battle runs in lock-step: the
// script's orders of the own side are given in the order phases only (the deployment, then a
// pause this side asks for when one of its orders falls due) and reach the peer as the order
// phase's squad settings and orders, a squad in melee called out by a break-off command. Each
// process prints the lines of the one-player run (battle_runner.h); two processes in sync print
// the same lines. With the MP_TEST tweak set, snapshots are compared after every model tick.
#pragma once

#include "battle_runner.h"

#include <string>

struct TTwoPlayerSettings
{
    bool host = false;
    std::string portFile; // the host writes its port here
    u16 peerPort = 0;     // the guest greets the host here
    std::string script;
};

// Plays the battle; 0 when it ended in step with the peer, else 1 with the reason on standard
// error.
int RunTwoPlayerBattle(const TTwoPlayerSettings& settings, const TBattleOutput& output);
