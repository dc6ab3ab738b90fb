// The skinned squad renderer's poses of one squad pass.
#include "engine/squad_poses.h"

#include <cstring>

// Maps a pose key to an index in a reusable array, handing a new key the next slot for the caller
// to deform into. A budget of floats bounds what is kept, and a new key that would exceed it gets
// null. Opening and closing a pass both empty the cache.
CSquadPoseCache gSquadPoses;

bool TSquadPoseKey::operator==(const TSquadPoseKey& other) const
{
    return mesh == other.mesh && animation == other.animation && time == other.time &&
           weight == other.weight && secondTime == other.secondTime &&
           secondAnimation == other.secondAnimation && lodError == other.lodError;
}

size_t TSquadPoseKeyHash::operator()(const TSquadPoseKey& key) const
{
    u64 h = reinterpret_cast<uintptr_t>(key.mesh);
    for (const u32 part :
         {key.animation, key.time, key.weight, key.secondTime, key.secondAnimation, key.lodError})
    {
        h = (h ^ part) * 0x100000001B3ull;
        // Multiplying carries bits upward only, so this folds the high ones back down.
        h ^= h >> 29;
    }
    return static_cast<size_t>(h);
}

TSquadPose* CSquadPoseCache::Find(const TSquadPoseKey& key, u32 floats, bool* sampled)
{
    *sampled = false;
    const auto found = mIndex.find(key);
    if (found != mIndex.end())
    {
        return &mPoses[found->second];
    }
    // 1,000 vertices of 8 floats count as 8,000 * 3 = 24,000.
    const u64 needed = static_cast<u64>(floats) * (1 + SQUAD_POSE_LAYOUT_FACTOR);
    if (mFloats + needed > SQUAD_POSE_CACHE_FLOATS)
    {
        *sampled = true;
        return nullptr;
    }
    mFloats += needed;
    if (mUsed == mPoses.size())
    {
        // Growth may move the poses, so pointers returned earlier must not be used afterwards.
        mPoses.emplace_back();
    }
    TSquadPose* pose = &mPoses[mUsed];
    mIndex.emplace(key, mUsed);
    ++mUsed;
    pose->vertices.resize(floats);
    // A reused slot still holds an earlier pose's layout and planes; these resets force
    // rebuilding.
    pose->preparedUVs = nullptr;
    pose->turnedKept = false;
    pose->planesBuilt = false;
    *sampled = true;
    return pose;
}

void CSquadPoseCache::Clear()
{
    mIndex.clear();
    mUsed = 0;
    mFloats = 0;
}

void CSquadPoseCache::BeginPass()
{
    Clear();
    mInPass = true;
}

void CSquadPoseCache::EndPass()
{
    Clear();
    mInPass = false;
}
