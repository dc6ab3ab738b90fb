// The list of generators, in the order they run. A new kind of asset adds its source file and
// one line here.
#include "datagen.h"

// One generator a line, so that additions merge cleanly.
// clang-format off
const TDataGenerator gDataGenerators[] = {
    {"copy sources", CopySourceFiles},
    {"string files", ConvertStringFiles},
    {"sound effects", GenerateSoundEffects},
    {"music tracks", GenerateMusicTracks},
    {"UI textures", GenerateUITextures},
    {"mouse cursor", GenerateCursorModel},
    {"particle pages", GenerateParticlePages},
    {"soldier models", GenerateSoldierModels},
    {"weapon and shield models", GenerateAddonModels},
    {"unit cube", GenerateCubeModel},
    {"battle maps", GenerateBattleMaps},
    {"campaign maps", GenerateCampaignMaps},
    {"campaign movies", GenerateCampaignMovies},
    {"projectile models", GenerateProjectileModels},
    {"rule icons", GenerateRuleIcons},
    {"rule weapons, shields and banners", GenerateRuleAddonModels},
    {"troop models", GenerateTroopModels},
    {"launcher pictures", GenerateLauncherPictures},
    {"tree models", GenerateTreeModels},
    {"army list pictures and stages", GenerateArmyListAssets},
    {"front end pictures", GenerateFrontEndPictures},
    {"blood and damage mark textures", GenerateBattleTextures},
    {"battle marker models", GenerateBattleMarkerModels},
    {"environment cube", GenerateEnvironmentCube},
    {"battle screen textures", GenerateBattleHudTextures},
    {"reward icons", GenerateRewardIcons},
    {"campaign map markers", GenerateCampaignMarkerModels},
    {"front end screens", GenerateFrontEndScreens},
};
// clang-format on

const int gDataGeneratorCount = sizeof(gDataGenerators) / sizeof(gDataGenerators[0]);
