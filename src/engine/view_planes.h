// The planes of a view, for telling what lies wholly outside it before the driver shades it:
// the grass's blocks, the missiles in flight and the dust sprites are tested this way against the
// frame's view x projection.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/d3dx9math.h"

// The six planes of the view of a view x projection matrix (Direct3D's clip volume: x and y
// within -w to w, z within 0 to w), each as (a, b, c, d) with a point inside where
// a x + b y + c z + d >= 0.
void ViewPlanes(const D3DXMATRIX& m, float planes[6][4]);

// The planes of the device's own view x projection with its view widened by margin pixels of its
// viewport on each side, so that what lies just outside it and still reaches a pixel (a line, or
// a quad shifted by the half-pixel centres) is kept.
void ViewPlanesWithMargin(IDirect3DDevice9* d3d, float margin, float planes[6][4]);

// Whether the box lies wholly on the outer side of one of the planes.
bool BoxOutside(const float planes[6][4], const float low[3], const float high[3]);

// Whether the sphere lies wholly on the outer side of one of the planes.
bool SphereOutside(const float planes[6][4], const float centre[3], float radius);
