// The planes of a view and the tests of boxes and spheres against them.
#include "engine/view_planes.h"

#include <algorithm>
#include <cmath>

// The matrix multiplies row vectors, so each clip coordinate of a point is its dot product with
// one column: column 0 gives x, column 3 gives w. A plane is a sum or difference of columns; w + x
// >= 0 is planes[0]. The planes are not normalised, so their distances only have a meaningful
// sign.
void ViewPlanes(const D3DXMATRIX& m, float planes[6][4])
{
    for (int i = 0; i < 4; ++i)
    {
        planes[0][i] = m.m[i][3] + m.m[i][0];
        planes[1][i] = m.m[i][3] - m.m[i][0];
        planes[2][i] = m.m[i][3] + m.m[i][1];
        planes[3][i] = m.m[i][3] - m.m[i][1];
        // Depth starts at 0 rather than -w, so this plane is the z column alone.
        planes[4][i] = m.m[i][2];
        planes[5][i] = m.m[i][3] - m.m[i][2];
    }
}

void ViewPlanesWithMargin(IDirect3DDevice9* d3d, float margin, float planes[6][4])
{
    D3DXMATRIX view;
    D3DXMATRIX projection;
    d3d->GetTransform(D3DTS_VIEW, &view);
    d3d->GetTransform(D3DTS_PROJECTION, &projection);
    D3DVIEWPORT9 viewport = {};
    d3d->GetViewport(&viewport);
    D3DXMATRIX viewProjection;
    D3DXMatrixMultiply(&viewProjection, &view, &projection);
    // At least 1, so an empty viewport cannot lead to 0 / 0 when the margin is 0.
    const float width = float(std::max<DWORD>(viewport.Width, 1));
    const float height = float(std::max<DWORD>(viewport.Height, 1));
    D3DXMATRIX widen;
    // With a width of 800 and a margin of 4 the factor is 800 / 808: a point at x = 1.01 w, 4
    // pixels past the edge, lands exactly on the plane.
    D3DXMatrixScaling(&widen, width / (width + 2.0f * margin), height / (height + 2.0f * margin),
                      1.0f);
    D3DXMATRIX widened;
    D3DXMatrixMultiply(&widened, &viewProjection, &widen);
    ViewPlanes(widened, planes);
}

bool BoxOutside(const float planes[6][4], const float low[3], const float high[3])
{
    for (int p = 0; p < 6; ++p)
    {
        const float* plane = planes[p];
        float distance = plane[3];
        for (int i = 0; i < 3; ++i)
        {
            // Takes the corner farthest along the plane's normal; if even that one is outside, the
            // whole box is.
            distance += plane[i] * (plane[i] > 0.0f ? high[i] : low[i]);
        }
        if (distance < 0.0f)
        {
            return true;
        }
    }
    // A box beyond an edge of the volume can still straddle every plane, so false does not prove
    // it visible.
    return false;
}

bool SphereOutside(const float planes[6][4], const float centre[3], float radius)
{
    for (int p = 0; p < 6; ++p)
    {
        const float* plane = planes[p];
        const float distance =
            plane[0] * centre[0] + plane[1] * centre[1] + plane[2] * centre[2] + plane[3];
        const float length =
            std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
        // The radius is scaled by the normal's length instead of dividing the distance by it.
        if (distance < -radius * length)
        {
            return true;
        }
    }
    return false;
}
