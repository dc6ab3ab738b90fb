// The battle map's model: the map model file with its effect, the map's particle effects and
// their FX points, the walk over the model's meshes that finds the GROUND, SKY and WATER meshes
// and gives them their techniques (the ground's triangles sorted into blocks that a frame out of
// their view leaves out), the lowest height of each mesh, and the effect parameters the map
// effect draws with.
#include "battle/battle_map.h"

#include "engine/device.h"
#include "engine/frame.h"
#include "engine/granny_mesh.h"
#include "engine/lights.h"
#include "engine/node_visitor.h"
#include "engine/particle_manager.h"
#include "engine/texture.h"
#include "engine/texture_cache.h"
#include "kernel/parser_file.h"
#include "kernel/report.h"
#include "kernel/tweak.h"
#include "platform/win32/crt.h"

#include <algorithm>
#include <cstring>
#include <vector>

// Supplies the tick that SetEffectParameters passes to the shader; while it is null, the shader
// gets tick 0.
TMapTickTimeHook gMapTickTimeHook = nullptr;

namespace
{
constexpr u32 MAP_EFFECT_SLOTS = 64;
constexpr u32 MAP_PARTICLES = 16384;
constexpr u32 PARTICLE_WARM_UP_STEPS = 100;
constexpr float PARTICLE_STEP_SECONDS = 1.0f / 30.0f;
// The number of letters compared, so a name that goes on after the prefix, such as GROUND01, still
// matches.
constexpr u32 GROUND_PREFIX_LENGTH = 6;
constexpr u32 WATER_PREFIX_LENGTH = 5;
constexpr s32 GROUND_DRAW_PASS = 2;
constexpr s32 WATER_DRAW_PASS = 3;
// The edge of the squares whose runs of the ground's triangles a frame draws or leaves out
// whole: some four hundred blocks on a large map, a few dozen draws a frame.
constexpr float GROUND_BLOCK_EDGE = 16.0f * MAP_SQUARE_SIZE;
// Scales the tick for the shader: tick 50000 arrives as 0.5.
constexpr float TICK_SCALE = 0.00001f;

// The GROUND mesh's vertex colours: three floats of the channel "DiffuseColor0".
granny_data_type_definition gDiffuseColourType[] = {
    {GrannyReal32Member, "DiffuseColor0", nullptr, 3, {}},
    {GrannyEndMember, nullptr, nullptr, 0, {}},
};

// Every mesh record of every model of the map model.
template <typename TVisit> void ForEachMesh(GrannyMesh* model, TVisit visit)
{
    for (u32 i = 0; i < model->mModelCount; ++i)
    {
        for (u32 j = 0; j < model->mModels[i].numMeshes; ++j)
        {
            visit(&model->mModels[i].meshes[j]);
        }
    }
}

// Does nothing when the effect has no such parameter or the texture is null, so the parameter then
// keeps its earlier value.
void SetEffectTexture(ID3DXEffect* effect, const char* name, CVTexture* texture)
{
    D3DXHANDLE handle = effect->GetParameterByName(nullptr, name);
    if (handle != nullptr && texture != nullptr)
    {
        effect->SetTexture(handle, texture->mTexture);
    }
}

void SetEffectVector(ID3DXEffect* effect, const char* name, const D3DXVECTOR4& value)
{
    D3DXHANDLE handle = effect->GetParameterByName(nullptr, name);
    if (handle != nullptr)
    {
        effect->SetVector(handle, &value);
    }
}

} // namespace

// The render callback is a plain function and carries no map pointer, so it reaches the map
// through gBattleMap. With no current map the effect is left as it is.
void MapEffectCallback(GrannyMesh*, ID3DXEffect* effect)
{
    if (gBattleMap != nullptr)
    {
        gBattleMap->SetEffectParameters(effect);
    }
}

// The freed pointers are cleared, so a second call finds nothing to free. The ground copy is
// released even when no model was loaded.
void CBattleMap::ReleaseModel()
{
    delete mFxPoints;
    mFxPoints = nullptr;
    if (mModel != nullptr)
    {
        mModel->FreeMeshes();
        delete mModel;
        mModel = nullptr;
    }
    ReleaseGroundMesh();
}

// Creates the frame and its mesh, which the other model methods reach through mModel. The effect
// can still be null afterwards, and SetUpMeshes tests for that before it assigns techniques.
void CBattleMap::LoadModel()
{
    char path[MAX_PATH];
    _snprintf(path, sizeof(path), MAP_MODEL_FILE, mName);
    mModel = new CVFrame();
    GrannyMesh* model = new GrannyMesh(path, false, false, false);
    mModel->mGrannyMesh = model;
    // The depth shader takes the place of the map shader. Its depth value is set once here,
    // because SetEffectParameters does not set it on each draw.
    if (gTweaks[eTweakMovieDepthRender])
    {
        model->LoadEffect(MAP_DEPTH_SHADER_FILE);
        if (model->mEffect != nullptr)
        {
            D3DXHANDLE handle = model->mEffect->GetParameterByName(nullptr, "gDepthValue");
            if (handle != nullptr)
            {
                model->mEffect->SetFloat(handle,
                                         static_cast<float>(gTweaks[eTweakMovieDepthValue]));
            }
        }
    }
    else
    {
        model->LoadEffect(MAP_SHADER_FILE);
    }
    model->mRenderCallback = MapEffectCallback;
}

// Has to run before SetUpMeshes, which hands mFxPoints to the model as its node visitor. A map
// with no effects gets no visitor, and EvaluateFxPoints then has nothing to do.
void CBattleMap::LoadParticles()
{
    char path[MAX_PATH];
    _snprintf(path, sizeof(path), MAP_EFFECTS_FILE, mName);
    mParticles = new CParticleManager(MAP_EFFECT_SLOTS, path, nullptr, MAP_PARTICLES);
    if (mParticles->mEffectCount == 0)
    {
        return;
    }
    mFxPoints = new CVFxPointVisitor();
    TEffectInstance* instance = mParticles->GetEmitter(mParticles->StartEffect(0, 0));
    if (instance != nullptr)
    {
        // The instance and the model use the same visitor object, while the map owns it and
        // deletes it in ReleaseModel.
        instance->fxPoints = mFxPoints;
    }
}

// Needs the model from LoadModel. One walk finds the special meshes by name, ignoring case; the
// ground and sky must exist, while water is optional and may occur more than once.
void CBattleMap::SetUpMeshes()
{
    GrannyMesh* model = mModel->mGrannyMesh;
    model->mNodeVisitor = mFxPoints;
    TGrannyMeshRec* ground = nullptr;
    TGrannyMeshRec* sky = nullptr;
    ForEachMesh(
        model,
        [&](TGrannyMeshRec* mesh)
        {
            const char* name = mesh->grannyMesh->Name;
            if (_strnicmp(name, "GROUND", GROUND_PREFIX_LENGTH) == 0)
            {
                if (ground != nullptr)
                {
                    AssertFailed("Found more than one GROUND mesh in map....!", __FILE__, __LINE__);
                }
                ground = mesh;
            }
            else if (_stricmp(name, "SKY") == 0)
            {
                if (sky != nullptr)
                {
                    AssertFailed("Found more than one SKY mesh in map....!", __FILE__, __LINE__);
                }
                sky = mesh;
            }
            else if (_strnicmp(name, "WATER", WATER_PREFIX_LENGTH) == 0 &&
                     model->mEffect != nullptr)
            {
                // The effect is tested together with the name, so without an effect a water mesh
                // gets no technique and mHasWater is not set here.
                D3DXHANDLE water = model->mEffect->GetTechniqueByName("WaterShader");
                if (water == nullptr)
                {
                    AssertFailed("Bad Water Shader file", __FILE__, __LINE__);
                }
                mesh->renderGroup = WATER_DRAW_PASS;
                model->AddCustomTechnique(mesh, water);
                mHasWater = true;
            }
        });
    if (ground == nullptr)
    {
        FatalError("Failed to find a GROUND mesh in the map %s", mName);
    }
    if (sky == nullptr)
    {
        FatalError("Failed to find a SKY mesh in the map %s", mName);
    }
    if (model->mEffect != nullptr)
    {
        SetMapTechniques(ground, sky);
    }
    // The copy is taken before the sort, so picking and height casts do not depend on how the
    // drawn triangles are regrouped.
    CopyGroundMesh(ground->grannyMesh);
    model->SortIntoBlocks(ground, GROUND_BLOCK_EDGE);
    if (model->mEffect != nullptr && mHasWater)
    {
        // Push and pop stay paired around the look-up, so later texture loads find the path that
        // was in force before.
        PushTexturePath("");
        mWaterTexture = GetTexture(MAP_WATER_TEXTURE, 0, -1, false);
        PopTexturePath();
    }
}

// The caller has already checked that the effect is not null. The ground gets a draw pass of its
// own as well as a technique; the sky gets a technique and keeps its render group.
void CBattleMap::SetMapTechniques(TGrannyMeshRec* ground, TGrannyMeshRec* sky)
{
    GrannyMesh* model = mModel->mGrannyMesh;
    D3DXHANDLE map = model->mEffect->GetTechniqueByName("MapShader");
    if (map == nullptr)
    {
        AssertFailed("Bad Map Shader file", __FILE__, __LINE__);
    }
    ground->renderGroup = GROUND_DRAW_PASS;
    model->AddCustomTechnique(ground, map);
    D3DXHANDLE skyTechnique = model->mEffect->GetTechniqueByName("SkyShader");
    if (skyTechnique == nullptr)
    {
        AssertFailed("Missing sky technique in map shader file", __FILE__, __LINE__);
    }
    model->AddCustomTechnique(sky, skyTechnique);
}

// Granny converts the vertices into the two layouts asked for, three floats each, which is what
// the vector sizes assume. A change to either layout needs a matching change there. The vectors
// can go at the end because BuildGroundMesh copies them.
void CBattleMap::CopyGroundMesh(const granny_mesh* ground)
{
    const u32 vertexCount = static_cast<u32>(GrannyGetMeshVertexCount(ground));
    const u32 indexCount = static_cast<u32>(GrannyGetMeshIndexCount(ground));
    std::vector<float> positions(3 * size_t(vertexCount));
    std::vector<float> diffuse(3 * size_t(vertexCount));
    std::vector<u16> indices(indexCount);
    GrannyCopyMeshVertices(ground, GrannyP3VertexType, positions.data());
    GrannyCopyMeshVertices(ground, gDiffuseColourType, diffuse.data());
    // The element size passed must match the vector's type, or the indices would be written at the
    // wrong width.
    GrannyCopyMeshIndices(ground, sizeof(u16), indices.data());
    BuildGroundMesh(vertexCount, positions.data(), diffuse.data(), indexCount, indices.data());
}

void CBattleMap::EvaluateFxPoints()
{
    if (mFxPoints != nullptr)
    {
        // With an identity matrix as the starting transform, the walk adds no placement beyond the
        // model's own.
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        mModel->mGrannyMesh->VisitMeshes(mFxPoints, identity, false);
    }
}

// Runs 100 steps of a thirtieth of a second, about 3.3 seconds of effect time, in one go, so the
// effects are already under way when first seen. mParticles must exist.
void CBattleMap::WarmUpParticles()
{
    for (u32 i = 0; i < PARTICLE_WARM_UP_STEPS; ++i)
    {
        mParticles->Update(PARTICLE_STEP_SECONDS);
    }
}

// Moves the drawn model, while LowerModel moves the ground copy by the same amount. Element 13 of
// a placement is the y part of its translation.
void CBattleMap::LowerModelPlacements(float lowest)
{
    if (mModel == nullptr)
    {
        return;
    }
    GrannyMesh* mesh = mModel->mGrannyMesh;
    VASSERT(mesh->HasVertexLit());
    for (u32 i = 0; i < mesh->mModelCount; ++i)
    {
        // Row vectors: the translation is the last row.
        mesh->mModels[i].placement[13] -= lowest;
    }
}

// Stores in each mesh record the lowest transformed y of its vertices. A mesh without vertex data
// keeps NO_MESH_MINIMUM_HEIGHT.
void CBattleMap::FindMeshMinimumHeights()
{
    if (mModel == nullptr)
    {
        return;
    }
    GrannyMesh* model = mModel->mGrannyMesh;
    ForEachMesh(model,
                [&](TGrannyMeshRec* mesh)
                {
                    float m[16];
                    model->GetMeshTransform(mesh, 0.0f, m);
                    // Changes the name in place inside the loaded model data, so later readers see
                    // capitals. SetUpMeshes ignores case, so its matches do not depend on this.
                    ParserStrUpper(const_cast<char*>(mesh->grannyMesh->Name));
                    float lowest = NO_MESH_MINIMUM_HEIGHT;
                    const float* vertex = static_cast<const float*>(mesh->vertices);
                    // The stride is counted in four-byte units, which is also the size of a float,
                    // and the position is read from the first three floats of each vertex.
                    for (u32 v = 0; v < mesh->numVertices && vertex != nullptr;
                         ++v, vertex += model->mVertexDwords)
                    {
                        // Only the y of the transformed point is needed, hence elements 1, 5, 9
                        // and 13. With no rotation or scale and a translation of 5, a vertex at
                        // height 2 gives 7.
                        lowest = std::min(lowest, vertex[0] * m[1] + vertex[1] * m[5] +
                                                      vertex[2] * m[9] + m[13]);
                    }
                    mesh->minimumHeight = lowest;
                });
}

// Reached through MapEffectCallback. Parameters the effect lacks are skipped, so the same code
// serves both the map shader and the depth shader.
void CBattleMap::SetEffectParameters(ID3DXEffect* effect)
{
    SetEffectTexture(effect, "gWashTexture", mWashTexture);
    SetEffectTexture(effect, "gNormalMap", mShadowMap);
    SetEffectTexture(effect, "gWaterNormal", mWaterTexture);
    const u32 tick = gMapTickTimeHook != nullptr ? gMapTickTimeHook() : 0;
    D3DXHANDLE handle = effect->GetParameterByName(nullptr, "gTick");
    if (handle != nullptr)
    {
        effect->SetFloat(handle, static_cast<float>(tick) * TICK_SCALE);
    }
    SetEffectVector(effect, "gViewPosition",
                    D3DXVECTOR4(gViewPosition[0], gViewPosition[1], gViewPosition[2], 1.0f));
    handle = effect->GetParameterByName(nullptr, "gShadowMatrix");
    if (handle != nullptr)
    {
        effect->SetMatrix(handle, &mShadowMatrix);
    }
    handle = effect->GetParameterByName(nullptr, "gLightCube");
    if (handle != nullptr)
    {
        effect->SetTexture(handle, gEnvMap);
    }
    // One over the map's extent in world units, so a position multiplied by it runs from 0 to 1
    // across the map; halfway along x gives 0.5.
    SetEffectVector(effect, "gWashScale",
                    D3DXVECTOR4(1.0f / float(MAP_SQUARE_SIZE * mWidth),
                                1.0f / float(MAP_SQUARE_SIZE * mHeight), 0.0f, 0.0f));
    IDirect3DDevice9* device = CVDevice::GetSystemDevice()->mD3DDevice;
    // These states are set on the device itself and are not restored here.
    device->SetRenderState(D3DRS_FOGENABLE, TRUE);
    device->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
}
