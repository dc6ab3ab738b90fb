// Three-component vectors for the model generators' geometry.
#pragma once

#include <cmath>

struct TVec
{
    float x, y, z;
};

inline TVec Sub(TVec a, TVec b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

inline TVec Cross(TVec a, TVec b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline float Dot(TVec a, TVec b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// v scaled to length 1; a zero vector stays as it is.
inline TVec Normalised(TVec v)
{
    float length = std::sqrt(Dot(v, v));
    return length > 0.0f ? TVec{v.x / length, v.y / length, v.z / length} : v;
}
