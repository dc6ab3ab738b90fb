// Fixtures of the squad tests: small unit models written with the data tools' glTF writer, a
// test base on the null adapter that makes prototypes and clones from them and frees them
// before the device, and reading the squad streams back.
#pragma once

#include "engine/addon_mesh.h"
#include "engine/squad.h"
#include "engine/squad_effect.h"
#include "granny_fixtures.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace test
{
constexpr float UNIT_HAND_X = 6.0f;
constexpr float UNIT_HAND_Y = 20.0f;
constexpr float UNIT_ARM_X = -6.0f;
// How far "Raise" lifts the hand in its two seconds.
constexpr float UNIT_RAISE = 10.0f;

struct TUnitOptions
{
    // Vertices of the drawable body (at least 3).
    u32 vertices = 24;
    bool shield = true;
    std::string texture = "UNIT.tga";
    // The weapon point's scale (the baked transforms drop it).
    float weaponScale = 1.0f;
};

// A body of exactly n vertices bound to joint 0: a fan of triangles over a 10-unit square.
inline TGltfPrimitive BodyOfVertices(u32 n)
{
    TGltfPrimitive p;
    for (u32 v = 0; v < n; ++v)
    {
        const float x = static_cast<float>(v % 10);
        const float y = static_cast<float>(v / 10 % 10);
        p.positions.insert(p.positions.end(), {x, y, 0.0f});
        p.normals.insert(p.normals.end(), {0.0f, 0.0f, 1.0f});
        p.uvs.insert(p.uvs.end(), {x / 10.0f, y / 10.0f});
        p.joints.insert(p.joints.end(), {0, 0, 0, 0});
        p.weights.insert(p.weights.end(), {1.0f, 0.0f, 0.0f, 0.0f});
    }
    for (u32 v = 1; v + 1 < n; ++v)
    {
        p.indices.insert(p.indices.end(), {0, v, v + 1});
    }
    return p;
}

// A unit: Root, with Hand and Arm under it; the skinned "Body", the weapon point "#W" on Hand
// and (unless left out) the shield point "#S" on Arm. Animations in order: "Raise" (2 s, the
// hand lifted by UNIT_RAISE), "Turn" (1 s, the hand turned a quarter about y) and "Still" (a
// single key: no length).
inline std::string UnitModel(const TUnitOptions& options = {})
{
    CGltfWriter writer;
    const int material = writer.AddMaterial("unit", writer.AddImage(options.texture));
    const float handAt[3] = {UNIT_HAND_X, UNIT_HAND_Y, 0.0f};
    const float armAt[3] = {UNIT_ARM_X, UNIT_HAND_Y, 0.0f};
    const int root = writer.AddNode("Root", -1);
    const int hand = writer.AddNode("Hand", root, handAt);
    const int arm = writer.AddNode("Arm", root, armAt);
    const int weapon = writer.AddNode("#W", hand);
    const int body = writer.AddNode("Body", root);
    TGltfPrimitive bodyShape = BodyOfVertices(options.vertices);
    bodyShape.material = material;
    writer.AddMesh(body, "Body", {bodyShape}, writer.AddSkin({root, hand, arm}));
    TGltfPrimitive point;
    TBox box;
    box.start[1] = -0.5f;
    box.end[1] = 0.5f;
    AddBox(&point, box, false);
    point.material = material;
    writer.AddMesh(weapon, "#W", {point});
    if (options.shield)
    {
        const int shield = writer.AddNode("#S", arm);
        writer.AddMesh(shield, "#S", {point});
    }
    float q0[4];
    float q1[4];
    EulerQuaternion(0.0f, 0.0f, 0.0f, q0);
    EulerQuaternion(0.0f, 90.0f, 0.0f, q1);
    const float s = options.weaponScale;
    std::vector<TGltfChannel> raise = {
        {hand,
         "translation",
         {0.0f, 2.0f},
         {UNIT_HAND_X, UNIT_HAND_Y, 0.0f, UNIT_HAND_X, UNIT_HAND_Y + UNIT_RAISE, 0.0f},
         false}};
    if (s != 1.0f)
    {
        raise.push_back({weapon, "scale", {0.0f, 2.0f}, {s, s, s, s, s, s}, false});
    }
    writer.AddAnimation("Raise", raise);
    TGltfChannel turn{hand, "rotation", {0.0f, 1.0f}, {}, false};
    turn.values.insert(turn.values.end(), q0, q0 + 4);
    turn.values.insert(turn.values.end(), q1, q1 + 4);
    writer.AddAnimation("Turn", {turn});
    writer.AddAnimation("Still",
                        {{hand, "translation", {0.0f}, {UNIT_HAND_X, UNIT_HAND_Y, 0.0f}, false}});
    return writer.Encode();
}

// A weapon model: a box from the grip along +y with FX-point meshes of the given names (each a
// small box centred at 0, 10 + 2 x its place, 0).
inline std::string AddonModel(const std::vector<std::string>& fxPoints,
                              const std::string& texture = "BLADE.tga", bool tangents = false)
{
    CGltfWriter writer;
    const int material = writer.AddMaterial("blade", writer.AddImage(texture));
    const int root = writer.AddNode("Blade", -1);
    TGltfPrimitive blade;
    TBox box;
    box.end[1] = 20.0f;
    AddBox(&blade, box, false);
    blade.material = material;
    if (tangents)
    {
        for (size_t v = 0; v < blade.VertexCount(); ++v)
        {
            blade.tangents.insert(blade.tangents.end(), {1.0f, 0.0f, 0.0f, 1.0f});
        }
    }
    writer.AddMesh(root, "Blade", {blade});
    for (size_t i = 0; i < fxPoints.size(); ++i)
    {
        const float at[3] = {0.0f, 10.0f + 2.0f * static_cast<float>(i), 0.0f};
        const int node = writer.AddNode(fxPoints[i], root, at);
        TGltfPrimitive mark;
        TBox small;
        small.start[1] = -0.5f;
        small.end[1] = 0.5f;
        AddBox(&mark, small, false);
        mark.material = material;
        if (tangents)
        {
            mark.tangents = blade.tangents;
        }
        writer.AddMesh(node, fxPoints[i], {mark});
    }
    return writer.Encode();
}

// The null-adapter base with squads: prototypes and clones made by the test are freed (clones
// first) before the device goes.
class SquadTest : public GrannyTest
{
protected:
    // The statistics start from zero whatever ran before in the process.
    void SetUp() override
    {
        GrannyTest::SetUp();
        memset(gRenderStats, 0, sizeof(gRenderStats));
    }
    void TearDown() override
    {
        if (mSceneOpen)
        {
            mDevice->mD3DDevice->EndScene();
            mSceneOpen = false;
        }
        for (auto it = mSquads.rbegin(); it != mSquads.rend(); ++it)
        {
            (*it)->Free();
        }
        mSquads.clear();
        for (auto& addon : mAddons)
        {
            FreeAddonMesh(addon.get());
        }
        mAddons.clear();
        LoadSquadEffect(nullptr);
        gSquadShadowHook = nullptr;
        memset(gRenderStats, 0, sizeof(gRenderStats));
        GrannyTest::TearDown();
    }

    // A prototype of one man from the model bytes: loaded, prepared and, when asked, baked.
    CVSquad* Prototype(const std::string& bytes, bool bake = true)
    {
        const std::string name = "unit" + std::to_string(mSquads.size()) + ".gr2";
        Write(name, bytes);
        CVSquad* squad = Track(new CVSquad);
        squad->Init(1);
        squad->LoadSkinnedMesh(name.c_str());
        squad->Prepare();
        if (bake)
        {
            squad->BakeAttachmentFrames();
        }
        return squad;
    }
    // A clone of the prototype for men men, every slot of the mesh's animations in use.
    CVSquad* Clone(const CVSquad* prototype, u32 men)
    {
        CVSquad* squad = Track(new CVSquad);
        squad->Init(men);
        prototype->Clone(squad);
        return squad;
    }
    TAddonMesh* Addon(const std::string& bytes, bool bloodHalves = false)
    {
        const std::string name = "addon" + std::to_string(mAddons.size()) + ".gr2";
        Write(name, bytes);
        mAddons.push_back(std::make_unique<TAddonMesh>());
        return LoadAddonMesh(mAddons.back().get(), name.c_str(), bloodHalves);
    }
    CVSquad* Track(CVSquad* squad)
    {
        mSquads.emplace_back(squad);
        return squad;
    }
    // The floats of a stream as the last pass wrote them.
    std::vector<float> ReadStream(IDirect3DVertexBuffer9* stream) const
    {
        D3DVERTEXBUFFER_DESC desc = {};
        stream->GetDesc(&desc);
        void* data = nullptr;
        stream->Lock(0, 0, &data, D3DLOCK_READONLY);
        std::vector<float> floats(static_cast<const float*>(data),
                                  static_cast<const float*>(data) + desc.Size / sizeof(float));
        stream->Unlock();
        return floats;
    }

    // Draws are taken only inside a scene, as the frame render opens one.
    void OpenScene()
    {
        mDevice->mD3DDevice->BeginScene();
        mSceneOpen = true;
    }

    std::vector<std::unique_ptr<CVSquad>> mSquads;
    std::vector<std::unique_ptr<TAddonMesh>> mAddons;
    bool mSceneOpen = false;
};

// Every man at a place on a line along x, facing 0, playing slot 0 at frame 0.
inline void StandInLine(CVSquad* squad, float spacing = 20.0f)
{
    for (u32 i = 0; i < squad->mNumMen; ++i)
    {
        squad->mPositions[i * 3] = spacing * static_cast<float>(i);
        squad->mPositions[i * 3 + 1] = 0.0f;
        squad->mPositions[i * 3 + 2] = 0.0f;
        squad->mFacings[i] = 0.0f;
        squad->mStates[i] = 1;
        squad->mFrames[i] = 0;
    }
}

// Marks the first count slots in use, playing the mesh's animations in order, and binds them.
inline void BindSlots(CVSquad* squad, u32 count)
{
    for (u32 a = 0; a < count; ++a)
    {
        squad->mAnimFrames[a] = 1;
        squad->mAnimIndex[a] = a;
        squad->mAnimBaseFrame[a] = 0;
    }
    squad->BindAnimations();
}
} // namespace test
