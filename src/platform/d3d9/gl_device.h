// The GL adapter's device: the shared device (state_device.h) drawing with OpenGL 3.3 core in
// an SDL GL context on the device window.
//
// Every target (the back buffer included) is a GL texture or renderbuffer drawn through a
// framebuffer object with Direct3D's top row as row 0; Present blits the back buffer to the
// window, flipped, and swaps. Resources upload their memory when a draw first needs them after
// a change; what the GPU draws into a surface is read back into its memory only when the
// memory is asked for (a lock, GetRenderTargetData, the read-back helper).
//
// GL objects are tied to the context: when the context is lost they are forgotten without GL
// calls, and Reset makes a new context in which managed resources upload again from memory.
#pragma once

#include "kernel/types.h"
#include "platform/d3d9/gl_access.h"
#include "platform/d3d9/gl_fixed_function.h"
#include "platform/d3d9/state_device.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

// Whether the context the GL objects were made in still exists.
struct TGLContextToken
{
    bool alive = true;
};

class CGLDevice : public CStateDevice
{
public:
    CGLDevice(CDirect3D9* direct3D, DWORD behaviorFlags, const D3DPRESENT_PARAMETERS& parameters);

    void ReadBackSurface(CSurface* surface) override;
    void LoseContext() override;

    bool MakeCurrent();
    // The GL texture of a texture resource with its levels uploaded.
    GLuint TextureName(IDirect3DBaseTexture9* texture, GLenum* target);
    void SetProgramDraw(const TGLProgramDraw* draw);
    void ForgetProgram(GLuint program);
    // A surface is going: its framebuffers go with it.
    void ForgetFramebuffers(const void* surface);

protected:
    HRESULT AdapterInit() override;
    void AdapterShutdown() override;
    HRESULT AdapterPresent() override;
    void AdapterDraw(const TDrawCall& draw) override;
    void AdapterClear(const RECT& area, DWORD flags, D3DCOLOR color, float z,
                      DWORD stencil) override;
    void AdapterStretch(CSurface* source, const RECT& sourceRect, CSurface* dest,
                        const RECT& destRect, D3DTEXTUREFILTERTYPE filter) override;
    void AdapterColorFill(CSurface* surface, const RECT& rect, D3DCOLOR color) override;
    HRESULT AdapterReset() override;
    bool AdapterContextLost() override { return mContext == nullptr; }
    void AdapterKeepFrontBuffer() override;
    const std::vector<u8>& AdapterFrontBufferPixels() override;

private:
    struct TAttachment
    {
        GLuint texture = 0;
        GLenum target = GL_TEXTURE_2D;
        GLint level = 0;
        GLuint renderbuffer = 0;
        GLenum depthAttachment = GL_DEPTH_ATTACHMENT;
    };

    bool MakeContext();
    void DropContext(bool contextAlive);
    void ForgetAdapterObjects();
    TAttachment Locate(CSurface* surface);
    GLuint Framebuffer(CSurface* color, CSurface* depth);
    void BindTarget();
    void MarkTargetDrawn();
    GLuint BufferName(CResourceCore* owner, TBufferStorage* storage, GLenum binding);
    void BindVertexLayout(const TDrawCall& draw, TVertexOffer* offer);
    void ApplyRasterState();
    void ApplySamplers(u32 (&kinds)[MAX_TEXTURE_STAGES]);
    // Gives a texture unit's sampler object these Direct3D sampler states.
    void ConfigureSampler(u32 unit, const DWORD* states);
    void ApplyProgramSamplers(const TGLProgramDraw& draw);
    void SetProgramStateUniforms(GLuint program);
    void SetFixedFunctionUniforms(const TFixedFunctionProgram& program);
    void Issue(const TDrawCall& draw);
    void ReadPixels(CSurface* surface, GLuint framebuffer, u8* memory);

    SDL_Window* mWindow = nullptr;
    SDL_GLContext mContext = nullptr;
    std::shared_ptr<TGLContextToken> mToken;
    GLuint mVertexArray = 0;
    GLuint mStreamVertices = 0;
    GLuint mStreamIndices = 0;
    // One sampler object per texture unit, bound to its unit for the context's life.
    GLuint mSamplers[MAX_GL_PROGRAM_TEXTURES] = {};
    GLuint mFrontCopy = 0;
    GLuint mFrontFramebuffer = 0;
    bool mFrontKept = false;
    std::map<std::pair<const void*, const void*>, GLuint> mFramebuffers;
    CFixedFunctionCache mPrograms;
    TGLProgramDraw mProgramDraw;
    // Where a caller's program keeps the uniforms the device sets (-1: it has none).
    struct TProgramLocations
    {
        GLint clipAdjust = -1;
        GLint fog = -1;
        GLint fogColor = -1;
        GLint alphaTest = -1;
    };
    std::map<GLuint, TProgramLocations> mProgramLocations;
    std::vector<DWORD> mRasterCache;
    DWORD mSamplerCache[MAX_GL_PROGRAM_TEXTURES][MAX_SAMPLER_STATES] = {};
    bool mSamplerCacheValid[MAX_GL_PROGRAM_TEXTURES] = {};
};
