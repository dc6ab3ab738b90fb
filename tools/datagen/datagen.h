// datagen: builds the runnable data folder from the sources in data/. Each generator is one
// function that reads what it needs below the source folder and writes its results below the
// output folder; the list in generators.cpp runs them in order. A generator reports a failure
// on standard error and returns false, which stops the build.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

struct TDataGenContext
{
    std::filesystem::path mSource; // data/ in the repository
    std::filesystem::path mOutput; // the runnable data folder
};

typedef bool (*TDataGenFunction)(const TDataGenContext& context);

struct TDataGenerator
{
    const char* mName;
    TDataGenFunction mRun;
};

// The generators in the order they run, and their number.
extern const TDataGenerator gDataGenerators[];
extern const int gDataGeneratorCount;

// Reads a whole file; false when it cannot be read.
bool ReadSourceFile(const std::filesystem::path& path, std::string* contents);
// Writes the file, making its folders, unless it already holds exactly these bytes (so
// unchanged outputs keep their times); false with a message when it cannot be written.
bool WriteOutputFile(const std::filesystem::path& path, const std::string& contents);
// Calls visit with every file below the source folder, with its path relative to the folder
// (in the order the folder lists them); stops at the first false.
bool ForEachSourceFile(const TDataGenContext& context,
                       const std::function<bool(const std::filesystem::path& relative)>& visit);
// The entry of a folder whose name matches without regard to case, or an empty path.
std::filesystem::path FindEntryAnyCase(const std::filesystem::path& folder,
                                       const std::string& name);
// Prints "datagen: <message>" on standard error and returns false.
bool DataGenError(const std::string& message);
// Removes the outputs that the previous run wrote (as its manifest beside the output folder
// lists them) and this run did not, so a renamed or dropped asset never lingers in the data
// folder (a stale "UI" beside a new "ui" would shadow files through the case-blind look-up);
// then writes this run's manifest. Files datagen never wrote are left alone.
bool RemoveStaleOutputs(const TDataGenContext& context);

// A localised string file ("Text<n>.txt" in any case): converted, not copied.
bool IsStringFileName(const std::filesystem::path& path);

// The generators.
bool CopySourceFiles(const TDataGenContext& context);
bool ConvertStringFiles(const TDataGenContext& context);
bool GenerateSoundEffects(const TDataGenContext& context);
bool GenerateMusicTracks(const TDataGenContext& context);
bool GenerateParticlePages(const TDataGenContext& context);
bool GenerateBattleMaps(const TDataGenContext& context);
bool GenerateUITextures(const TDataGenContext& context);
bool GenerateCursorModel(const TDataGenContext& context);
bool GenerateSoldierModels(const TDataGenContext& context);
bool GenerateAddonModels(const TDataGenContext& context);
bool GenerateCubeModel(const TDataGenContext& context);
bool GenerateCampaignMaps(const TDataGenContext& context);
bool GenerateCampaignMovies(const TDataGenContext& context);
bool GenerateProjectileModels(const TDataGenContext& context);
bool GenerateRuleIcons(const TDataGenContext& context);
bool GenerateRuleAddonModels(const TDataGenContext& context);
bool GenerateTroopModels(const TDataGenContext& context);
bool GenerateLauncherPictures(const TDataGenContext& context);
bool GenerateTreeModels(const TDataGenContext& context);
bool GenerateArmyListAssets(const TDataGenContext& context);
bool GenerateFrontEndPictures(const TDataGenContext& context);
bool GenerateBattleTextures(const TDataGenContext& context);
bool GenerateBattleMarkerModels(const TDataGenContext& context);
bool GenerateEnvironmentCube(const TDataGenContext& context);
bool GenerateBattleHudTextures(const TDataGenContext& context);
bool GenerateRewardIcons(const TDataGenContext& context);
bool GenerateCampaignMarkerModels(const TDataGenContext& context);
bool GenerateFrontEndScreens(const TDataGenContext& context);
