// The plain records shared by the Direct3D 9 stand-in (d3d9.h) and the D3DX maths helpers
// (d3dx9/d3dx9math.h): matrices, vectors, colours and viewports with their documented layouts,
// so a D3DXMATRIX can be handed to the device wherever a D3DMATRIX is asked for.
//
// Matrices are used with row vectors: a point is (x, y, z, 1) times the matrix, the translation
// is the last row (_41, _42, _43), and m[row][column] addresses the same floats as _11.._44.
#pragma once

#include "platform/win32/win32_types.h"

// Results shared by the device and the D3DX helpers, with their documented values.
constexpr HRESULT D3D_OK = 0;
constexpr HRESULT D3DERR_INVALIDCALL = static_cast<HRESULT>(0x8876086Cu);

// A colour as 0xAARRGGBB.
typedef DWORD D3DCOLOR;

struct D3DVECTOR
{
    float x;
    float y;
    float z;
};

struct D3DCOLORVALUE
{
    float r;
    float g;
    float b;
    float a;
};

struct D3DMATRIX
{
    union
    {
        struct
        {
            float _11, _12, _13, _14;
            float _21, _22, _23, _24;
            float _31, _32, _33, _34;
            float _41, _42, _43, _44;
        };
        float m[4][4];
    };
};

// The rectangle of the render target drawn into, and the depth range it maps to.
struct D3DVIEWPORT9
{
    DWORD X;
    DWORD Y;
    DWORD Width;
    DWORD Height;
    float MinZ;
    float MaxZ;
};

static_assert(sizeof(D3DVECTOR) == 12);
static_assert(sizeof(D3DCOLORVALUE) == 16);
static_assert(sizeof(D3DMATRIX) == 64);
static_assert(sizeof(D3DVIEWPORT9) == 24);
