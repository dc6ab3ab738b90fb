// Node visitors: a Granny model hands each of its meshes (name, orientation and position in the
// current pose, GrannyMesh::VisitMeshes) to a visitor. CVFxPointVisitor keeps the positions of
// the meshes named "!<n>_..." as 32 numbered effect points that particle effects follow: its
// user allocates it, sets it as a model's mNodeVisitor and hands it to the particle manager.
#pragma once

#include "kernel/types.h"

// Effect points a visitor keeps, numbered 0 to 31.
constexpr u32 FX_POINT_COUNT = 32;
// Characters of a point number read after the "!".
constexpr u32 FX_POINT_NUMBER_SIZE = 32;

// One mesh of a posed model.
struct TMeshNodeInfo
{
    const char* name;
    float orientation[4][3]; // the three axis rows, then a row of zeros
    float position[3];       // in world space
};

class CVNodeVisitor
{
public:
    virtual ~CVNodeVisitor() = default;
    virtual void Visit(const TMeshNodeInfo* node) = 0;
    // Called once a whole model has been visited.
    virtual void Finish();
};

class CVFxPointVisitor : public CVNodeVisitor
{
public:
    // Every point starts at the origin, so effects read before the first draw start there.
    CVFxPointVisitor();
    // A node named "!<n>" followed by "_", the end or 31 characters sets point n (0 to 31).
    void Visit(const TMeshNodeInfo* node) override;

    float mPoints[FX_POINT_COUNT][3];
};
