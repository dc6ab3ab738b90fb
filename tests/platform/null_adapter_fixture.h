// The platform tests on the null adapter: the Direct3D object made before each test and the
// device a test makes, both released after it.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_control.h"

#include <gtest/gtest.h>

namespace test
{
// A windowed device with the adapter's default back buffer and no depth buffer.
inline D3DPRESENT_PARAMETERS PlainWindowedParameters()
{
    D3DPRESENT_PARAMETERS parameters{};
    parameters.Windowed = TRUE;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    return parameters;
}

class NullAdapterFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        D3D9SelectAdapter(eD3D9AdapterNull);
        mD3D = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(mD3D, nullptr);
    }
    void TearDown() override
    {
        if (mDevice != nullptr)
        {
            mDevice->Release();
            mDevice = nullptr;
        }
        if (mD3D != nullptr)
        {
            mD3D->Release();
            mD3D = nullptr;
        }
        D3D9ResetConfig();
    }

    void MakeDevice(D3DPRESENT_PARAMETERS parameters = PlainWindowedParameters())
    {
        ASSERT_EQ(mD3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr,
                                     D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, &mDevice),
                  D3D_OK);
    }

    IDirect3D9* mD3D = nullptr;
    IDirect3DDevice9* mDevice = nullptr;
};
} // namespace test
