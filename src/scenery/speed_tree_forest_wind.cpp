// The forest's wind: loaded beside the models, advanced with the battle time every frame, its
// matrices and leaf angles handed to the effects, its vector published for the grass.
#include "scenery/speed_tree_forest.h"

#include "kernel/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Runs one wind for the whole forest and turns its state into what the effects read. LoadWind
// sizes the matrix and leaf angle caches from the wind's own counts, so it has to come before the
// first AdvanceWind. AdvanceWind refreshes those caches for the given time, writes strength times
// direction into gTreeWindVector and moves the self-shadow drift. The two upload methods send the
// cached values as they stand, so they show the state of the last advance.
float gTreeWindVector[3] = {};

namespace
{
constexpr float DEGREES_TO_RADIANS = 3.14159265f / 180.0f;
constexpr float LOADED_STRENGTH = 0.2f;
constexpr float WIND_TIME_RATE = 40.0f;
constexpr float SELF_SHADOW_DRIFT = 0.0015f;
} // namespace

void CSpeedTreeForest::LoadWind(const std::string& path)
{
    if (!m_cSpeedWind.Load(path.c_str()))
    {
        IdvWarning("Failed to load SpeedWind file: [%s]", path.c_str());
    }
    else
    {
        printf("[%s] speedwind file successfully loaded\n", path.c_str());
    }
    // Sized after a failed load too, from whatever counts the wind then reports; the asserts
    // further down compare against the same counts.
    m_vWindMatrices.assign(static_cast<size_t>(m_cSpeedWind.GetNumWindMatrices()), nullptr);
    mLeafRustlingAngles.assign(static_cast<size_t>(m_cSpeedWind.GetNumLeafAngles()), 0.0f);
    mLeafRockingAngles.assign(static_cast<size_t>(m_cSpeedWind.GetNumLeafAngles()), 0.0f);
    m_cSpeedWind.SetStrength(LOADED_STRENGTH);
    const float direction[3] = {1.0f, 0.0f, 0.0f};
    m_cSpeedWind.SetDirection(direction);
    for (size_t i = 0; i < m_vWindMatrices.size(); ++i)
    {
        m_vWindMatrices[i] = m_cSpeedWind.GetWindMatrix(static_cast<int>(i));
    }
}

void CSpeedTreeForest::AdvanceWind(float time)
{
    const float dt = time - mLastWindTime;
    mLastWindTime = time;
    float cameraDirection[3];
    CSpeedTreeRT::GetCamera(nullptr, cameraDirection);
    m_cSpeedWind.Advance(time, true, false, cameraDirection);
    const int nNumMatrices = m_cSpeedWind.GetNumWindMatrices();
    VASSERT(int(m_vWindMatrices.size()) == nNumMatrices);
    for (int i = 0; i < nNumMatrices; ++i)
    {
        m_vWindMatrices[i] = m_cSpeedWind.GetWindMatrix(i);
    }
    const int angles = m_cSpeedWind.GetNumLeafAngles();
    // Copied only while the counts agree, since the loop indexes both caches by the wind's count;
    // otherwise the earlier angles stay.
    if (!mLeafRockingAngles.empty() && angles == static_cast<int>(mLeafRockingAngles.size()))
    {
        for (int i = 0; i < angles; ++i)
        {
            mLeafRockingAngles[i] = m_cSpeedWind.GetLeafRockingAngles()[i];
            mLeafRustlingAngles[i] = m_cSpeedWind.GetLeafRustlingAngles()[i];
        }
    }
    float direction[3];
    m_cSpeedWind.GetDirection(direction);
    const float strength = m_cSpeedWind.GetStrength();
    for (int i = 0; i < 3; ++i)
    {
        gTreeWindVector[i] = strength * direction[i];
    }
    // Strength scales the step and not the whole time, so a change of strength alters the pace of
    // the drift without a jump. At strength 0.2 the clock gains 0.2 * 40 = 8 for each unit of
    // time.
    mWindTime += strength * WIND_TIME_RATE * dt;
    const float t = mWindTime;
    const float driftX = cosf(0.05f * t) * sinf(0.075f * t) * SELF_SHADOW_DRIFT;
    const float driftY = cosf(0.1f * t) * SELF_SHADOW_DRIFT;
    for (const TForestConstants& constants : mConstants)
    {
        constants.mSelfShadowMotion.Set2f(driftX, driftY);
    }
}

void CSpeedTreeForest::UploadWindMatrices()
{
    VASSERT(m_vWindMatrices.size() == size_t(m_cSpeedWind.GetNumWindMatrices()));
    const CIdvConstant& constant = Constants().mWindMatrices;
    // PackWindValue gets its matrix count from the same clamp, so the indices packed into the
    // vertices stay within the matrices sent here.
    const size_t swaying = static_cast<size_t>(TreeSwayMatrices(m_cSpeedWind.GetNumWindMatrices()));
    for (size_t i = 0; i < swaying; ++i)
    {
        if (m_vWindMatrices[i] != nullptr)
        {
            constant.SetMatrixIndex(m_vWindMatrices[i], static_cast<u32>(i));
        }
        else
        {
            IdvInternalError("Attempting to pass NULL matrix into SetMatrixIndex()");
        }
    }
}

void CSpeedTreeForest::UploadLeafAngles(const CSpeedTreeWrapper& model)
{
    // A wind without leaf angles still gives the cards their own turn through entry 0.
    const size_t n = std::max<size_t>(mLeafRockingAngles.size(), 1);
    mLeafAngleUpload.assign(4 * n, 0.0f);
    for (size_t i = 0; i < n; ++i)
    {
        // With no angles at all, n is 1 and entry 0 is unknown: both angles are 0 and the entry
        // becomes (1, 0, 1, 0), a turn by nothing.
        const bool known = i < mLeafRockingAngles.size();
        const float rock = known ? mLeafRockingAngles[i] * DEGREES_TO_RADIANS : 0.0f;
        const float rustle = known ? mLeafRustlingAngles[i] * DEGREES_TO_RADIANS : 0.0f;
        const float cardTurn =
            rock * model.mLeafAngleScalars[0] + rustle * model.mLeafAngleScalars[1] * 0.5f;
        const float meshRock = rock * model.mLeafAngleScalars[0];
        mLeafAngleUpload[4 * i] = cosf(cardTurn);
        mLeafAngleUpload[4 * i + 1] = sinf(cardTurn);
        mLeafAngleUpload[4 * i + 2] = cosf(meshRock);
        mLeafAngleUpload[4 * i + 3] = sinf(meshRock);
    }
    Constants().mLeafAngles.Set4fvArray(mLeafAngleUpload.data(), static_cast<u32>(n));
}
