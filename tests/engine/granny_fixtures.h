// Model fixtures of the Granny tests: small glTF binaries written with the data tools' writer,
// and a test base with a render device on the null adapter, the texture cache and a temporary
// working folder to write them into. The generated models of the data folder are read from
// VANDRE_DATA_DIR.
#pragma once

#include "common/test_support.h"
#include "engine/device.h"
#include "engine/granny_mesh.h"
#include "engine/texture_cache.h"
#include "gltf_writer.h"
#include "log_capture.h"
#include "model_shapes.h"
#include "platform/d3d9/d3d9_control.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace test
{
const std::string gGeneratedData = VANDRE_DATA_DIR;

constexpr float ARM_UPPER_AT = 10.0f;
constexpr float ARM_LOWER_AT = 10.0f; // above Upper

struct TArmNodes
{
    int root;
    int upper;
    int lower;
    int body;
    int tip;
};

// Root -> Upper (10 up) -> Lower (10 further up): a skinned arm of two boxes ("Arm"), its joint
// vertices shared half and half, and a rigid box "#Tip" on a node under Lower. Animations:
// "Bend" turns Lower about z from 0 to 90 degrees in one second, "Lift" raises Upper by 4 in
// half a second with held keys.
inline CGltfWriter ArmWriter(TArmNodes* nodes = nullptr, const std::string& image = "ARM.tga")
{
    CGltfWriter writer;
    const int material = writer.AddMaterial("arm", writer.AddImage(image));
    TArmNodes n;
    const float upperAt[3] = {0.0f, ARM_UPPER_AT, 0.0f};
    const float lowerAt[3] = {0.0f, ARM_LOWER_AT, 0.0f};
    const float tipAt[3] = {0.0f, 5.0f, 0.0f};
    n.root = writer.AddNode("Root", -1);
    n.upper = writer.AddNode("Upper", n.root, upperAt);
    n.lower = writer.AddNode("Lower", n.upper, lowerAt);
    n.tip = writer.AddNode("#Tip", n.lower, tipAt);
    n.body = writer.AddNode("Body", n.root);
    TGltfPrimitive arm;
    arm.material = material;
    TBox upper;
    upper.start[1] = 10.0f;
    upper.end[1] = 20.0f;
    upper.joint = 1; // Upper in the skin below
    AddBox(&arm, upper, true);
    TBox lower = upper;
    lower.start[1] = 20.0f;
    lower.end[1] = 30.0f;
    lower.joint = 2;
    lower.blendJoint = 1;
    AddBox(&arm, lower, true);
    writer.AddMesh(n.body, "Arm", {arm}, writer.AddSkin({n.root, n.upper, n.lower}));
    TGltfPrimitive tip;
    TBox box;
    box.start[1] = -0.5f;
    box.end[1] = 0.5f;
    AddBox(&tip, box, false);
    writer.AddMesh(n.tip, "#Tip", {tip});
    float q0[4];
    float q1[4];
    EulerQuaternion(0.0f, 0.0f, 0.0f, q0);
    EulerQuaternion(0.0f, 0.0f, 90.0f, q1);
    TGltfChannel bend{n.lower, "rotation", {0.0f, 1.0f}, {}, false};
    bend.values.insert(bend.values.end(), q0, q0 + 4);
    bend.values.insert(bend.values.end(), q1, q1 + 4);
    writer.AddAnimation("Bend", {bend});
    writer.AddAnimation("Lift", {{n.upper,
                                  "translation",
                                  {0.0f, 0.5f},
                                  {0.0f, ARM_UPPER_AT, 0.0f, 0.0f, ARM_UPPER_AT + 4.0f, 0.0f},
                                  true}});
    if (nodes != nullptr)
    {
        *nodes = n;
    }
    return writer;
}

// A static, textured quad facing +z, with an optional extra attribute set.
inline TGltfPrimitive Quad(float size = 1.0f)
{
    TGltfPrimitive p;
    p.positions = {-size, -size, 0, size, -size, 0, size, size, 0, -size, size, 0};
    p.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    p.uvs = {0, 1, 1, 1, 1, 0, 0, 0};
    p.indices = {0, 1, 2, 0, 2, 3};
    return p;
}

// The glTF binary of one static mesh of that name with its texture.
inline std::string StaticModel(const std::string& name, const TGltfPrimitive& primitive,
                               const std::string& texture = "QUAD.tga")
{
    CGltfWriter writer;
    writer.AddStaticMesh(name, primitive, texture);
    return writer.Encode();
}

// The glTF binary with one text of its JSON replaced (the chunk padded and the lengths mended),
// for fixtures the writer does not make.
inline std::string ReplaceInJson(const std::string& glb, const std::string& from,
                                 const std::string& to)
{
    auto read = [&](size_t at)
    {
        return u32(u8(glb[at])) | (u32(u8(glb[at + 1])) << 8) | (u32(u8(glb[at + 2])) << 16) |
               (u32(u8(glb[at + 3])) << 24);
    };
    auto put = [](std::string* out, size_t at, u32 value)
    {
        for (int i = 0; i < 4; ++i)
        {
            (*out)[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
        }
    };
    const size_t jsonLength = read(12);
    std::string json = glb.substr(20, jsonLength);
    const size_t at = json.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    json.replace(at, from.size(), to);
    while (json.size() % 4 != 0)
    {
        json += ' ';
    }
    std::string out = glb.substr(0, 20) + json + glb.substr(20 + jsonLength);
    put(&out, 8, static_cast<u32>(out.size()));
    put(&out, 12, static_cast<u32>(json.size()));
    return out;
}

// A quad with tangents along +x, which makes its model normal-mapped.
inline TGltfPrimitive TangentQuad()
{
    TGltfPrimitive p = Quad();
    p.tangents = {1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1};
    return p;
}

// A render device on the null adapter with the engine started (texture cache, Granny), in a
// temporary working folder. Models made by Load are freed before the cache.
class GrannyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mOldWait = gDeviceReleaseWaitMs;
        gDeviceReleaseWaitMs = 0;
        D3D9SelectAdapter(eD3D9AdapterNull);
        InitVoxtar();
        TDeviceParams params = {};
        params.width = 640;
        params.height = 480;
        params.bitsPerPixel = 32;
        params.windowed = 1;
        params.multithreaded = 1;
        mDevice = std::make_unique<CVDevice>(params);
    }
    void TearDown() override
    {
        mModels.clear();
        while (gVoxtarTexCachePathStack->NumElements() > 0)
        {
            PopTexturePath();
        }
        PurgeTextures(PURGE_ALL_TEXTURES);
        mDevice.reset();
        ShutdownVoxtar();
        D3D9ResetConfig();
        gDeviceReleaseWaitMs = mOldWait;
    }

    // Writes a file below the temporary folder (making its folders).
    void Write(const std::string& name, const std::string& bytes)
    {
        const size_t slash = name.rfind('/');
        if (slash != std::string::npos)
        {
            MakeFolders(mFolder / name.substr(0, slash));
        }
        WriteWholeFile(mFolder / name, bytes);
    }
    // Builds a model from a file (owned by the test).
    GrannyMesh* Load(const std::string& name, bool noBuffers = false)
    {
        mModels.push_back(std::make_unique<GrannyMesh>(name.c_str(), noBuffers, false, true));
        return mModels.back().get();
    }
    GrannyMesh* LoadBytes(const std::string& bytes, bool noBuffers = false)
    {
        const std::string name = "fixture" + std::to_string(mModels.size()) + ".gr2";
        Write(name, bytes);
        return Load(name, noBuffers);
    }

    LogCapture mLog;
    TempFolder mFolder;
    ScopedWorkingFolder mWorking{mFolder.Path()};
    std::unique_ptr<CVDevice> mDevice;
    std::vector<std::unique_ptr<GrannyMesh>> mModels;
    u32 mOldWait = 0;
};

// p x M for a row-major 4x4 with row vectors.
inline void TransformPoint(const float* m, const float* p, float* out)
{
    for (int j = 0; j < 3; ++j)
    {
        out[j] = p[0] * m[j] + p[1] * m[4 + j] + p[2] * m[8 + j] + m[12 + j];
    }
}
} // namespace test
