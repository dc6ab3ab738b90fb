// The battle camera's key-node path: insertion by time, sampling along the eased tension spline,
// and its chunked text file.
#include "battleview/camera_path.h"

#include "kernel/parser_file.h"
#include "kernel/tweak.h"
#include "platform/win32/files.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
constexpr float HALF_PI = 1.57079633f;
// Scales a quarter sine wave in Ease so that its steepest slope is 1, the speed of the straight
// middle part it joins.
constexpr float TWO_OVER_PI = 0.63661977f;
constexpr const char* NODE_CHUNK = "NODE%d";
// Room for "NODE", the ten digits of the largest s32 and the terminating zero: 15 characters.
constexpr u32 NODE_NAME_SIZE = 16;

// The four values of a segment, or p1's own when p1 and p2 hold the same value.
float SegmentValue(const CCameraPath& path, float p0, float p1, float p2, float p3, float u,
                   float tension)
{
    // The exact comparison keeps a held value flat. Through the spline, differing neighbours p0
    // and p3 would give it tangents and make it swing away and back within the segment.
    return p1 == p2 ? p1 : path.Spline(p0, p1, p2, p3, u, tension);
}

bool Finite(const float* values, u32 count)
{
    for (u32 i = 0; i < count; ++i)
    {
        if (!std::isfinite(values[i]))
        {
            return false;
        }
    }
    return true;
}

// One node chunk's tags over the reading defaults.
SCameraNode ReadNode(CParserFile& file, CParserChunk* chunk)
{
    SCameraNode node;
    file.GetVector(chunk, "POS", node.mPosition);
    file.GetVector(chunk, "LOOK", node.mLook);
    file.GetFloat(chunk, "ROTATE", &node.mRotate);
    file.GetFloat(chunk, "FOV", &node.mFov);
    file.GetFloat(chunk, "TIME", &node.mTime);
    file.GetFloat(chunk, "TENS", &node.mTension);
    bool flag = false;
    // The flags and the ease go through locals because their fields have other types; a failed
    // read leaves the node's default.
    if (file.GetBool(chunk, "SNAP", &flag))
    {
        node.mSnap = flag ? 1 : 0;
    }
    if (file.GetBool(chunk, "RECORD", &flag))
    {
        node.mRecord = flag ? 1 : 0;
    }
    s32 ease = 0;
    if (file.GetInt(chunk, "EASE", &ease))
    {
        node.mEase = u32(ease);
    }
    return node;
}

bool NodeIsSound(const SCameraNode& node)
{
    // The time needs no Finite call, as a NaN fails both comparisons.
    return Finite(node.mPosition, 3) && Finite(node.mLook, 3) && Finite(&node.mFov, 1) &&
           Finite(&node.mRotate, 1) && Finite(&node.mTension, 1) && node.mTime >= 0.0f &&
           node.mTime <= MAX_CAMERA_PATH_TIME;
}
} // namespace

// Keeps the nodes in strictly rising order of time, which Sample relies on for its search and for
// a span above 0. With nodes at 0, 2 and 5, adding one at 3 inserts it before 5, while adding one
// at 2 replaces the node there.
void CCameraPath::AddNode(const SCameraNode& node)
{
    for (size_t i = 0; i < mNodes.size(); ++i)
    {
        if (mNodes[i].mTime == node.mTime)
        {
            mNodes[i] = node;
            return;
        }
        if (mNodes[i].mTime > node.mTime)
        {
            mNodes.insert(mNodes.begin() + std::ptrdiff_t(i), node);
            return;
        }
    }
    mNodes.push_back(node);
}

// Returns the node count when no node is later. With times 0, 2 and 5, a time of 2 gives index 2
// and a time of 9 gives 3.
u32 CCameraPath::FirstLaterNode(float time) const
{
    u32 i = 0;
    while (i < mNodes.size() && mNodes[i].mTime <= time)
    {
        ++i;
    }
    return i;
}

// An empty path leaves out untouched. An exact hit, a hold or a snap copies a whole node, but an
// interpolated sample writes only the record flag, position, look, rotation and field of view; the
// other fields keep the caller's values.
void CCameraPath::Sample(float time, SCameraNode* out) const
{
    if (mNodes.empty())
    {
        return;
    }
    for (const SCameraNode& node : mNodes)
    {
        // Tested before the search so that a snap node takes over at exactly its own time. Past
        // this loop, u lies strictly inside the segment.
        if (node.mTime == time)
        {
            *out = node;
            return;
        }
    }
    const u32 i = FirstLaterNode(time);
    // Before the first node or after the last, the path holds that end node.
    if (i == mNodes.size() || i == 0)
    {
        *out = mNodes[i == 0 ? 0 : i - 1];
        return;
    }
    const SCameraNode& p1 = mNodes[i - 1];
    const SCameraNode& p2 = mNodes[i];
    // A snap node is cut to, not approached: the view stays on p1 until p2's time is reached.
    if (p2.mSnap)
    {
        *out = p1;
        return;
    }
    const SCameraNode& before = mNodes[i >= 2 ? i - 2 : 0];
    const SCameraNode& p0 = before.mSnap ? p1 : before;
    // At the path's end, or where the next node is a cut, p2 stands in for p3, so the shot after
    // the cut does not bend this segment.
    const SCameraNode& p3 = i + 1 < mNodes.size() && !mNodes[i + 1].mSnap ? mNodes[i + 1] : p2;
    out->mRecord = p1.mRecord;

    const float span = p2.mTime - p1.mTime;
    const float u = (time - p1.mTime) / span;
    // The ease time as a fraction of the segment: 1 over a span of 4 gives 0.25, so with both ease
    // flags a is 0.25 and b is 0.75.
    const float ease = float(gTweaks[eTweakMovieEaseTime]) / span;
    float a = (p1.mEase & CAMERA_EASE_IN) != 0 ? ease : 0.0f;
    float b = (p1.mEase & CAMERA_EASE_OUT) != 0 ? 1.0f - ease : 1.0f;
    // The two ramps would overlap, so they meet in the middle with no steady part between them.
    if (a > b)
    {
        a = 0.5f;
        b = 0.5f;
    }
    else
    {
        // Kept within the segment either way, so that a negative ease time cannot divide by 0.
        a = a > 1.0f ? 1.0f : (a < 0.0f ? 0.0f : a);
        b = b < 0.0f ? 0.0f : (b > 1.0f ? 1.0f : b);
    }
    const float eased = Ease(u, a, b);
    // The later node's tension shapes both tangents of the segment.
    const float tension = p2.mTension;
    if (memcmp(p1.mPosition, p2.mPosition, sizeof(p1.mPosition)) == 0)
    {
        memcpy(out->mPosition, p1.mPosition, sizeof(out->mPosition));
    }
    else
    {
        SplineVector(p0.mPosition, p1.mPosition, p2.mPosition, p3.mPosition, eased, tension,
                     out->mPosition);
    }
    SplineVector(p0.mLook, p1.mLook, p2.mLook, p3.mLook, eased, tension, out->mLook);
    out->mRotate =
        SegmentValue(*this, p0.mRotate, p1.mRotate, p2.mRotate, p3.mRotate, eased, tension);
    out->mFov = SegmentValue(*this, p0.mFov, p1.mFov, p2.mFov, p3.mFov, eased, tension);
}

// Maps u to a share of the way: a sine ramp up to a, constant speed to b, a sine ramp down after
// it, all divided by the total so that 1 gives 1. With a 0.25 and b 0.75, u 0.125 gives about
// 0.057 and u 0.5 gives 0.5. With a 0 and b 1 the result is u.
float CCameraPath::Ease(float u, float a, float b)
{
    const float A = a * TWO_OVER_PI;
    const float Bb = (1.0f - b) * TWO_OVER_PI;
    float s = 0.0f;
    // Strict comparisons here and below keep a ramp of no length from dividing by 0.
    if (u < a)
    {
        s = A * (std::sin((u / a) * HALF_PI - HALF_PI) + 1.0f);
    }
    else if (u > b)
    {
        s = Bb * std::sin(((u - b) / (1.0f - b)) * HALF_PI) + (b - a) + A;
    }
    else
    {
        s = A + u - a;
    }
    return s / (A + (b - a) + Bb);
}

// A cubic Hermite curve from p1 to p2 with tangents m1 and m2. A tension of 1 makes both tangents
// 0; the bias shifts their weight between the differences before and after a node. With tension
// and bias 0, the points 0, 0, 10, 20 give tangents 5 and 10, and 4.375 at u 0.5.
float CCameraPath::Spline(float p0, float p1, float p2, float p3, float u, float tension) const
{
    const float before = (1.0f - tension) * (1.0f + mBias) * 0.5f;
    const float after = (1.0f - tension) * (1.0f - mBias) * 0.5f;
    const float m1 = before * (p1 - p0) + after * (p2 - p1);
    const float m2 = before * (p2 - p1) + after * (p3 - p2);
    const float u2 = u * u;
    const float u3 = u2 * u;
    return (2.0f * u3 - 3.0f * u2 + 1.0f) * p1 + (u3 - 2.0f * u2 + u) * m1 +
           (3.0f * u2 - 2.0f * u3) * p2 + (u3 - u2) * m2;
}

void CCameraPath::SplineVector(const float* p0, const float* p1, const float* p2, const float* p3,
                               float u, float tension, float* out) const
{
    for (u32 k = 0; k < 3; ++k)
    {
        out[k] = Spline(p0[k], p1[k], p2[k], p3[k], u, tension);
    }
}

// Reads into a local path and takes its nodes over only at the end, so a refused file leaves the
// current path as it was. The problem text is written only on failure.
bool CCameraPath::Load(const char* path, char* problem, u32 problemSize)
{
    CParserFile file(path, false, eParserOutsideFile);
    if (!file.mOpened)
    {
        snprintf(problem, problemSize, "Camera path \"%.200s\" cannot be opened", path);
        return false;
    }
    CCameraPath loaded;
    for (s32 k = 0;; ++k)
    {
        char name[NODE_NAME_SIZE];
        snprintf(name, sizeof(name), NODE_CHUNK, k);
        CParserChunk* chunk = file.FindChunk(name);
        if (chunk == nullptr)
        {
            // The first missing number ends the reading, so chunks after a gap in the numbering
            // are ignored.
            break;
        }
        const SCameraNode node = ReadNode(file, chunk);
        if (file.HasFault())
        {
            // Leaves the loop before the half-read node is judged; the check after the loop
            // reports the parser's own fault.
            break;
        }
        if (!NodeIsSound(node))
        {
            snprintf(problem, problemSize,
                     "Camera path \"%.200s\" refused: [%s] holds a value out of range", path, name);
            return false;
        }
        // Chunks may come in any order of time; of two with the same time, the later chunk wins.
        loaded.AddNode(node);
    }
    if (file.HasFault())
    {
        snprintf(problem, problemSize, "Camera path \"%.200s\" refused: %.80s", path, file.mFault);
        return false;
    }
    mNodes = std::move(loaded.mNodes);
    return true;
}

bool CCameraPath::Save(const char* path) const
{
    FILE* file = WinFileOpen(path, "w");
    if (file == nullptr)
    {
        return false;
    }
    for (size_t k = 0; k < mNodes.size(); ++k)
    {
        const SCameraNode& node = mNodes[k];
        // Numbered from 0 without gaps, as Load needs. The bias is not written.
        fprintf(file, "\n\n[NODE%d]\n", int(k));
        fprintf(file, "%s %f , %f , %f\n", "POS", node.mPosition[0], node.mPosition[1],
                node.mPosition[2]);
        fprintf(file, "%s %f , %f , %f\n", "LOOK", node.mLook[0], node.mLook[1], node.mLook[2]);
        fprintf(file, "%s %f\n", "ROTATE", node.mRotate);
        fprintf(file, "%s %f\n", "FOV", node.mFov);
        fprintf(file, "%s %f\n", "TIME", node.mTime);
        fprintf(file, "%s %f\n", "TENS", node.mTension);
        fprintf(file, "%s %s\n", "SNAP", node.mSnap ? "TRUE" : "FALSE");
        fprintf(file, "%s %s\n", "RECORD", node.mRecord ? "TRUE" : "FALSE");
        fprintf(file, "%s %d\n", "EASE", int(node.mEase));
    }
    const bool written = ferror(file) == 0;
    // The close comes first in the expression so that it also runs after a failed write; its own
    // result counts because buffered text may reach the disk only then.
    return fclose(file) == 0 && written;
}
