// What the forest tests share: the forest made as the battle load makes it, over the bundled
// data folder's tree models and effects, torn down as the battle unload does; and a camera in
// the layer's frame that gives RenderForest its position, pitch, yaw and right-handed projection.
#pragma once

#include "engine/texture_cache.h"
#include "platform/d3dx9/d3dx9math.h"
#include "scenery/speed_tree_forest.h"
#include "scenery/tree_placement.h"

#include <cmath>
#include <vector>

namespace test
{
inline TForestParams BattleForestParams()
{
    TForestParams params = {};
    params.mFogStart = 3000.0f;
    params.mFogEnd = 20000.0f;
    params.mFogColour[0] = 0.7f;
    params.mFogColour[1] = 0.75f;
    params.mFogColour[2] = 0.8f;
    params.mLightDirection[0] = 0.4f;
    params.mLightDirection[1] = -0.8f;
    params.mLightDirection[2] = 0.45f;
    params.mInstanceCount = 10;
    return params;
}

inline CSpeedTreeForest* OpenForest(IDirect3DDevice9* device,
                                    const TForestParams& params = BattleForestParams())
{
    CreateForest(params, device);
    return gSpeedTreeForest;
}

inline void CloseForest()
{
    delete gSpeedTreeForest;
    gSpeedTreeForest = nullptr;
    gTreeLayer.mForest = nullptr;
    IdvFreeTextureCache();
    IdvSetDevice(nullptr);
}

// A camera in the layer's frame looking from the eye at the target.
struct ForestCamera
{
    float eye[3];
    float target[3];
    float fieldOfView = 0.8f;
    float aspect = 4.0f / 3.0f;
    float farPlane = 40000.0f;

    void Angles(float* pitch, float* yaw) const
    {
        const float direction[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
        ForestViewAngles(direction, pitch, yaw);
    }
    D3DXMATRIX Projection() const
    {
        D3DXMATRIX projection;
        D3DXMatrixPerspectiveFovRH(&projection, fieldOfView, aspect, 20.0f, farPlane);
        return projection;
    }
    // One frame of the battle's world pass.
    void Render(float time) const
    {
        float pitch = 0.0f;
        float yaw = 0.0f;
        Angles(&pitch, &yaw);
        const D3DXMATRIX projection = Projection();
        RenderForest(eye, &projection._11, pitch, yaw, time, pitch);
    }
    // Sets up the cull engine as a frame would, without drawing.
    void CullOnly() const
    {
        float pitch = 0.0f;
        float yaw = 0.0f;
        Angles(&pitch, &yaw);
        CIdvMatrix view;
        view.LoadIdentity();
        view.Rotate(pitch + 90.0f, 'x');
        view.Rotate(yaw, 'y');
        view.Translate(-eye[0], -eye[1], -eye[2]);
        const D3DXMATRIX projection = Projection();
        gSpeedTreeForest->Cull(eye, &projection._11, view.Data(), gTreesDrawAll != 0);
    }
};

// Placements in the game's frame (x, z) of one model each, scale 1, no rotation.
inline std::vector<TTreePlacement> Placements(const std::vector<std::vector<float>>& trees)
{
    std::vector<TTreePlacement> out;
    for (const std::vector<float>& tree : trees)
    {
        out.push_back({tree[0], tree[1], static_cast<s32>(tree[2]),
                       tree.size() > 3 ? tree[3] : 0.0f, tree.size() > 4 ? tree[4] : 1.0f});
    }
    return out;
}
} // namespace test
