// The poses the skinned squad renderer samples, kept for one squad pass: each distinct pose of a
// mesh (its animation and time, and the blend with a second one) is deformed once however many
// men of however many squads stand in it, and laid out once for the placement of its men.
// Between CVDevice::BeginFrameStates and CVDevice::EndFrameStates the poses are kept for the
// whole pass; a squad drawn outside a pass keeps them for itself alone.
#pragma once

#include "engine/squad_cull.h"
#include "kernel/types.h"
#include "platform/aligned_allocator.h"

#include <cstddef>
#include <unordered_map>
#include <vector>

class GrannyMesh;

// The floats of all the poses kept at once (a pose counts its vertices and room for a placement
// layout and turned values of twice as many together); a pose beyond them is sampled for its men
// alone.
constexpr u64 SQUAD_POSE_CACHE_FLOATS = 6u << 20;
// A kept pose's placement layout and turned values together take this many times its posed
// floats at most.
constexpr u32 SQUAD_POSE_LAYOUT_FACTOR = 2;

// What a sampled pose depends on.
struct TSquadPoseKey
{
    const GrannyMesh* mesh;
    u32 animation;
    u32 time;   // the float's bits, as are the next three
    u32 weight; // of the second animation, 0 without a blend
    u32 secondTime;
    u32 secondAnimation;
    u32 lodError;

    bool operator==(const TSquadPoseKey& other) const;
};

struct TSquadPoseKeyHash
{
    size_t operator()(const TSquadPoseKey& key) const;
};

// One kept pose: the posed vertices and, made on first ask, the placement layout of a plain pose.
struct TSquadPose
{
    std::vector<float> vertices;
    std::vector<float, TAlignedAllocator<float>> prepared;
    // What the layout was made with: the texture coordinates and the vector unit it is for.
    const float* preparedUVs = nullptr;
    u32 preparedUnit = 0;
    // The layout's turned values for the men of one facing (before each adds his place), kept
    // for the later men of the pose who face that way; valid while turnedKept, for the turn of
    // turnedFacing (its cosine's bits above its sine's). Made again with the layout.
    std::vector<float, TAlignedAllocator<float>> turned;
    u64 turnedFacing = 0;
    bool turnedKept = false;
    // The planes of its triangles for the back-face test, made on first ask.
    squad_cull::CPosePlanes planes;
    bool planesBuilt = false;
};

class CSquadPoseCache
{
public:
    // The kept pose of the key, or null when there is no room for it; *sampled is false when it
    // was kept already, else the caller deforms its vertices (floats of them) into it (or, when
    // there is no room, somewhere of its own).
    TSquadPose* Find(const TSquadPoseKey& key, u32 floats, bool* sampled);
    // Forgets every pose (their storage is kept for the next ones).
    void Clear();
    // Opens or closes a squad pass (each forgets every pose).
    void BeginPass();
    void EndPass();
    bool InPass() const { return mInPass; }
    u32 Count() const { return mUsed; }

private:
    std::unordered_map<TSquadPoseKey, u32, TSquadPoseKeyHash> mIndex;
    std::vector<TSquadPose> mPoses;
    u32 mUsed = 0;
    u64 mFloats = 0;
    bool mInPass = false;
};

extern CSquadPoseCache gSquadPoses;
