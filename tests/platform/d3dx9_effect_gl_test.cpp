// The bundled textured effect on the GL adapter, offscreen: loaded from the data folder's
// source, its parameters set, a quad drawn through its opaque and its blended technique, and
// the pixels read back; a GLSL error comes back in the effect file's lines; the programs
// survive a lost device. Without a GL context these tests fail: CI must have Mesa.
#include "common/gl_test_window.h"
#include "common/test_support.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_control.h"
#include "platform/d3dx9/d3dx9effect.h"
#include "platform/d3dx9/d3dx9math.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr UINT WIDTH = 32;
constexpr UINT HEIGHT = 32;
constexpr D3DCOLOR TEXEL = 0xFF3366CCu;
constexpr D3DCOLOR BACKGROUND = 0xFF000000u;

struct TQuadVertex
{
    float x, y, z;
    float u, v;
};

class D3dxEffectGLTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The effect's own memory is checked on the null adapter.
        ASSERT_TRUE(mGL.Open("effect test", static_cast<int>(WIDTH), static_cast<int>(HEIGHT),
                             test::eGLLeakChecks::ePause));
        D3D9ResetConfig();
        mDirect3D = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(mDirect3D, nullptr);
        mParameters.Windowed = TRUE;
        mParameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
        mParameters.hDeviceWindow = mGL.Handle();
        mParameters.EnableAutoDepthStencil = TRUE;
        mParameters.AutoDepthStencilFormat = D3DFMT_D24S8;
        mParameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        ASSERT_EQ(mDirect3D->CreateDevice(0, D3DDEVTYPE_HAL, mGL.Handle(),
                                          D3DCREATE_HARDWARE_VERTEXPROCESSING, &mParameters,
                                          &mDevice),
                  D3D_OK);
        MakeQuad();
        MakeTexture();
        LoadBundledEffect();
    }

    void TearDown() override
    {
        for (IUnknown* object : std::initializer_list<IUnknown*>{mEffect, mTexture, mIndices,
                                                                 mVertices, mDevice, mDirect3D})
        {
            if (object != nullptr)
            {
                object->Release();
            }
        }
        mGL.Close();
        D3D9ResetConfig();
    }

    void MakeQuad()
    {
        const TQuadVertex quad[4] = {
            {-1, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 1, 0}, {1, -1, 0.5f, 1, 1}, {-1, -1, 0.5f, 0, 1}};
        const u16 indices[6] = {0, 1, 2, 0, 2, 3};
        ASSERT_EQ(mDevice->CreateVertexBuffer(sizeof(quad), 0, D3DFVF_XYZ | D3DFVF_TEX1,
                                              D3DPOOL_MANAGED, &mVertices, nullptr),
                  D3D_OK);
        void* data = nullptr;
        mVertices->Lock(0, 0, &data, 0);
        memcpy(data, quad, sizeof(quad));
        mVertices->Unlock();
        ASSERT_EQ(mDevice->CreateIndexBuffer(sizeof(indices), 0, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                                             &mIndices, nullptr),
                  D3D_OK);
        mIndices->Lock(0, 0, &data, 0);
        memcpy(data, indices, sizeof(indices));
        mIndices->Unlock();
    }

    void MakeTexture()
    {
        ASSERT_EQ(mDevice->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &mTexture,
                                         nullptr),
                  D3D_OK);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(mTexture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        for (u32 row = 0; row < 4; ++row)
        {
            u32* texels =
                reinterpret_cast<u32*>(static_cast<u8*>(locked.pBits) + row * locked.Pitch);
            for (u32 x = 0; x < 4; ++x)
            {
                texels[x] = TEXEL;
            }
        }
        mTexture->UnlockRect(0);
    }

    void LoadBundledEffect()
    {
        std::string text = test::ReadWholeFile(std::string(VANDRE_TEST_SOURCE_DIR) +
                                               "/../../data/data/GFX/textured.fx");
        ID3DXBuffer* errors = nullptr;
        HRESULT result =
            D3DXCreateEffect(mDevice, text.data(), static_cast<UINT>(text.size()), nullptr, nullptr,
                             0, nullptr, &mEffect, &errors, "DATA\\GFX\\textured.fx");
        std::string why = errors ? static_cast<const char*>(errors->GetBufferPointer()) : "";
        if (errors != nullptr)
        {
            errors->Release();
        }
        ASSERT_EQ(result, D3D_OK) << why;
    }

    // Clears, draws the quad with every pass of the technique, reads the centre pixel.
    u32 Draw(const char* technique, const D3DXVECTOR4& colour)
    {
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        mEffect->SetTechnique(mEffect->GetTechniqueByName(technique));
        mEffect->SetMatrix(mEffect->GetParameterByName(nullptr, "gWorldViewProj"), &identity);
        mEffect->SetVector(mEffect->GetParameterByName(nullptr, "gColour"), &colour);
        mEffect->SetTexture(mEffect->GetParameterByName(nullptr, "gDiffuse"), mTexture);
        mDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, BACKGROUND, 1.0f, 0);
        mDevice->BeginScene();
        mDevice->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
        mDevice->SetStreamSource(0, mVertices, 0, sizeof(TQuadVertex));
        mDevice->SetIndices(mIndices);
        UINT passes = 0;
        mEffect->Begin(&passes, 0);
        for (UINT pass = 0; pass < passes; ++pass)
        {
            mEffect->BeginPass(pass);
            mDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
            mEffect->EndPass();
        }
        mEffect->End();
        mDevice->EndScene();
        return test::CentrePixel(mDevice);
    }

    test::GLTestWindow mGL;
    IDirect3D9* mDirect3D = nullptr;
    IDirect3DDevice9* mDevice = nullptr;
    D3DPRESENT_PARAMETERS mParameters{};
    IDirect3DVertexBuffer9* mVertices = nullptr;
    IDirect3DIndexBuffer9* mIndices = nullptr;
    IDirect3DTexture9* mTexture = nullptr;
    ID3DXEffect* mEffect = nullptr;
};

TEST_F(D3dxEffectGLTest, OpaqueTechniqueDrawsTheTintedTexture)
{
    // Texel 0x3366CC with green halved.
    u32 pixel = Draw("Default", D3DXVECTOR4(1.0f, 0.5f, 1.0f, 1.0f));
    EXPECT_TRUE(test::PixelNear(pixel, 0xFF3333CCu)) << std::hex << pixel;
}

TEST_F(D3dxEffectGLTest, BlendedTechniqueMixesWithTheBackground)
{
    // Half alpha over black: every channel halved.
    u32 pixel = Draw("Blended", D3DXVECTOR4(1.0f, 1.0f, 1.0f, 0.5f));
    EXPECT_TRUE(test::PixelNear(pixel & 0x00FFFFFFu, 0x001A3366u)) << std::hex << pixel;
}

TEST_F(D3dxEffectGLTest, ProgramsComeBackAfterALostDevice)
{
    ASSERT_EQ(mEffect->OnLostDevice(), D3D_OK);
    ASSERT_EQ(mEffect->OnResetDevice(), D3D_OK);
    u32 pixel = Draw("Default", D3DXVECTOR4(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_TRUE(test::PixelNear(pixel, TEXEL)) << std::hex << pixel;
}

TEST_F(D3dxEffectGLTest, GlslErrorsNameTheEffectFilesLine)
{
    const char bad[] = "float4 gColour;\n"
                       "GLSL_VERTEX VS\n"
                       "{\n"
                       "    void main() { gl_Position = vec4(0.0); }\n"
                       "}\n"
                       "GLSL_PIXEL PS\n"
                       "{\n"
                       "    out vec4 outColour;\n"
                       "    void main() { outColour = undefinedThing; }\n"
                       "}\n"
                       "technique T { pass P { VertexShader = VS; PixelShader = PS; } }\n";
    ID3DXEffect* effect = nullptr;
    ID3DXBuffer* errors = nullptr;
    EXPECT_EQ(D3DXCreateEffect(mDevice, bad, sizeof(bad) - 1, nullptr, nullptr, 0, nullptr, &effect,
                               &errors, "DATA\\GFX\\BAD.FX"),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(effect, nullptr);
    ASSERT_NE(errors, nullptr);
    std::string text = static_cast<const char*>(errors->GetBufferPointer());
    EXPECT_EQ(text.rfind("DATA\\GFX\\BAD.FX(9): error:", 0), 0u) << text;
    errors->Release();
}
} // namespace
