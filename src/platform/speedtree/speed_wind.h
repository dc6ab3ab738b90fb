// CSpeedWind: the one wind of a forest. It is read from "SpeedWind.ini" (our own key and value
// lines, docs/trees.md) and advanced each frame with the battle time; it yields one bend matrix
// per wind matrix (a rotation that leans the tree toward the wind, swinging on an oscillator of
// its own), two tables of leaf angles (slow rocking and quick rustling, degrees), and its current
// strength and direction. A wind that has not loaded has no matrices and no leaf angles.
#pragma once

#include "platform/speedtree/speedtree_rt.h"

// Limits of a wind file.
constexpr int SPEEDWIND_MAX_MATRICES = SPEEDTREE_MAX_WIND_MATRICES;
constexpr int SPEEDWIND_MAX_LEAF_ANGLES = 32;
constexpr size_t SPEEDWIND_MAX_FILE_BYTES = 16 * 1024;

// The branch bend angle of the last advance, degrees: the first oscillator plus the bend that
// the strength gives. The grass reads it.
extern float gTreeWindBendAngle;

struct TSpeedWindSettings
{
    int numMatrices = 0;
    int numLeafAngles = 0;
    float maxBend = 12.0f;      // degrees at full strength
    float oscillation = 3.0f;   // degrees of swing
    float frequency = 0.5f;     // swings a second
    float gustStrength = 0.25f; // share of the strength a gust adds or takes
    float gustFrequency = 0.08f;
    float leafRockAngle = 12.0f;
    float leafRockFrequency = 0.8f;
    float leafRustleAngle = 6.0f;
    float leafRustleFrequency = 3.0f;
};

class CSpeedWind
{
public:
    CSpeedWind() = default;

    // Reads the file; false (the wind unchanged) when it cannot be read or breaks its limits.
    bool Load(const char* path);
    // The same from text; the reason of a refusal in *error.
    bool LoadText(const char* text, size_t length, std::string* error);

    void SetStrength(float strength);
    void SetDirection(const float* direction);
    // Moves the wind to the time (seconds); the camera direction turns the leaf matrices, which
    // the tree layer does not ask for.
    void Advance(float time, bool updateMatrices, bool updateLeafMatrices,
                 const float* cameraDirection);

    int GetNumWindMatrices() const { return mSettings.numMatrices; }
    // Matrix i, 16 floats for row vectors; null past the end.
    const float* GetWindMatrix(int i) const;
    int GetNumLeafAngles() const { return mSettings.numLeafAngles; }
    const float* GetLeafRockingAngles() const { return mRocking.data(); }
    const float* GetLeafRustlingAngles() const { return mRustling.data(); }
    float GetStrength() const { return mCurrentStrength; }
    void GetDirection(float* direction) const;
    const TSpeedWindSettings& GetSettings() const { return mSettings; }

private:
    void Resize();

    TSpeedWindSettings mSettings;
    float mStrength = 0.0f;
    float mCurrentStrength = 0.0f;
    float mDirection[3] = {1.0f, 0.0f, 0.0f};
    TreeVector<float> mMatrices;
    TreeVector<float> mRocking;
    TreeVector<float> mRustling;
};
