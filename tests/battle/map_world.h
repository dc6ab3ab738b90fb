// What every battle map test loads its map into: the texture cache and the map lighting, with
// shadow maps off; and the take-down after the test, the map freed first.
#pragma once

#include "battle/battle_map.h"
#include "engine/texture_cache.h"
#include "kernel/shell_state.h"
#include "scenery/lighting.h"

namespace test
{
inline void OpenMapWorld()
{
    InitVoxtar();
    InstallMapLighting();
    gShadowMapEnabled = 0;
}

inline void CloseMapWorld(CBattleMap& map)
{
    map.Free();
    gBattleMap = nullptr;
    gShadowMapEnabled = 0;
    PurgeTextures(PURGE_ALL_TEXTURES);
    ShutdownVoxtar();
}
} // namespace test
