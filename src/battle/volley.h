// The ballistic solver of a squad's volley (volley.cpp): the launch velocity that brings a missile
// down at the target's height over a ground offset, for CBattleSquad::AimVolley.
#pragma once

// offset: the ground offset to the target in world units; the height differences from the launch
// point to the target's ground and to the ground midway; standing: the target squad stands. The
// velocity comes out across, up and along in world units a second.
void SolveVolley(const float offset[2], float heightDifference, float midwayDifference,
                 bool standing, float velocity[3]);
