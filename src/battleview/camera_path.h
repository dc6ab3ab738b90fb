// CCameraPath: a list of key nodes of the battle camera (its target point, view vector, yaw and
// field of view at a time in model ticks), kept sorted by time with no two of one time, from which
// the camera is driven smoothly: a node is sampled at any time along a cubic Hermite curve with
// Kochanek-Bartels tangents (tension per segment, continuity 0, the path's bias), the segment's
// time eased in and out along quarter sines. A node with SNAP holds the previous node until its
// own time, then jumps. The battle display owns one path; the camera controls tool records, edits,
// plays and draws it.
//
// A path is saved as a chunked text file (".CPF", "[NODE<k>]" chunks of POS, LOOK, ROTATE, FOV,
// TIME, TENS, SNAP, RECORD and EASE lines). A path file is the player's and comes from outside:
// a file with a fault of its form, an empty or unreadable value, a value that is no finite number
// or a time out of range is refused whole, with its name, and the path stays as it was.
#pragma once

#include "kernel/types.h"

#include <vector>

// Node times are model ticks; a path may reach an hour of battle.
constexpr float MAX_CAMERA_PATH_TIME = 30.0f * 60.0f * 60.0f;
constexpr u32 CAMERA_PROBLEM_SIZE = 300;
// Bits of a node's ease word: the segment that starts at the node eases in, out.
constexpr u32 CAMERA_EASE_IN = 1;
constexpr u32 CAMERA_EASE_OUT = 2;

struct SCameraNode
{
    float mPosition[3] = {0.0f, 0.0f, 0.0f}; // the camera's target point, world units
    float mLook[3] = {1.0f, 0.0f, 0.0f};     // the camera's view vector
    float mFov = 0.0f;
    float mRotate = 0.0f;  // yaw, degrees
    float mTime = 0.0f;    // model ticks
    float mTension = 0.0f; // of the segment that ends at this node
    u32 mEase = 0;         // CAMERA_EASE_* of the segment that starts at this node
    u8 mSnap = 0;
    u8 mRecord = 1; // movie frames are captured in the segment that starts here
};

class CCameraPath
{
public:
    // Inserts by time; a node of equal time is replaced.
    void AddNode(const SCameraNode& node);
    // Fills the out node's position, look, field of view, yaw and record flag for a time; with no
    // nodes it is left as it is.
    void Sample(float time, SCameraNode* out) const;
    // The eased time of u in [0, 1]: a quarter sine up to a, constant speed to b, a quarter sine
    // down to 1, with a continuous slope.
    static float Ease(float u, float a, float b);
    float Spline(float p0, float p1, float p2, float p3, float u, float tension) const;
    void SplineVector(const float* p0, const float* p1, const float* p2, const float* p3, float u,
                      float tension, float* out) const;

    // Replaces the nodes from a path file; false, the path unchanged and the reason in problem,
    // for a file that cannot be opened or is refused.
    bool Load(const char* path, char* problem, u32 problemSize);
    // Writes the nodes; false when the file cannot be written.
    bool Save(const char* path) const;

    std::vector<SCameraNode> mNodes;
    float mBias = 0.0f;

private:
    u32 FirstLaterNode(float time) const;
};
