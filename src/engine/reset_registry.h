// CVResetRegistry: everything that must be dropped and made again when the render device is
// lost. Direct3D loses every default-pool resource with the device (a full-screen program that
// loses the focus, a display-mode change), and Reset only succeeds once they are all released.
// The device keeps one registry; the recovery in CVDevice::Present runs ReleaseAll, Reset and
// RecreateAll in that order.
//
// Vertex buffers are kept by the address of the owner's variable (the holder), not by the
// buffer, so a re-created buffer lands in the owner's variable without the owner doing
// anything. Releasing clears each holder, so that no owner is left holding a released buffer
// that it would release a second time; an owner gives its buffer back through
// CVDevice::ReleaseVB with its holder, which also drops the record.
//
// Textures are the images whose Direct3D texture is dynamic or a render target: they come back
// empty, for their owners to fill again. Surfaces (depth surfaces kept across frames) are kept
// by their holders too; they are released and their holders cleared, and their owners make them
// again when they next need them. Dynamic index buffers are kept the same way. Fonts and effects
// are told of the loss and the reset.
#pragma once

#include "kernel/kernel_array.h"
#include "kernel/types.h"

class CVDevice;
class CVTexture;
class IDirect3DIndexBuffer9;
class IDirect3DVertexBuffer9;
class IDirect3DCubeTexture9;
class IDirect3DSurface9;
class ID3DXFont;
class ID3DXEffect;

// Edge of the cube render targets in the registry.
constexpr u32 RESET_CUBE_EDGE = 512;

struct TVBRecord
{
    IDirect3DVertexBuffer9** holder;
    u32 length;
    u32 usage;
    u32 fvf;
    u32 pool;
};

class CVResetRegistry
{
public:
    CVResetRegistry();
    // Logs what the owners did not remove; releases nothing.
    ~CVResetRegistry();
    CVResetRegistry(const CVResetRegistry&) = delete;
    CVResetRegistry& operator=(const CVResetRegistry&) = delete;

    // Drops every registered resource; does nothing when they are already released.
    void ReleaseAll();
    // Makes them again on the device after a successful Reset.
    void RecreateAll(CVDevice* device);

    // Takes every entry of the texture out (a dynamic render target is in twice).
    void RemoveTexture(CVTexture* texture);
    // Takes the surface holder out.
    void RemoveSurface(IDirect3DSurface9** holder);
    // Takes the index buffer holder out.
    void RemoveIndexBuffer(IDirect3DIndexBuffer9** holder);

    u8 mReleased;
    KernelArray<CVTexture*> mTextures;
    KernelArray<IDirect3DCubeTexture9**> mCubeTargets;
    KernelArray<IDirect3DSurface9**> mSurfaces;
    KernelArray<IDirect3DIndexBuffer9**> mIndexBuffers;
    KernelArray<TVBRecord> mVertexBuffers;
    KernelArray<ID3DXFont*> mFonts;
    KernelArray<ID3DXEffect*> mEffects;
};
