// The GL adapter's device: the shared device (state_device.h) drawing with OpenGL 3.3 core in
// an SDL GL context on the device window.
//
// Every target (the back buffer included) is a GL texture or renderbuffer drawn through a
// framebuffer object with Direct3D's top row as row 0; Present makes the back buffer's frame the
// front one (the back buffer's texture and a second one trade places, unless the swap effect
// keeps the back buffer, which copies), blits the front to the window, upside down, and swaps.
// A capture of the front buffer reads that texture. A windowed device's swap waits for the
// display's refresh whatever its presentation interval, as a window under a desktop compositor
// does (a full-screen one unless its interval is IMMEDIATE); where the driver's swap comes back
// early, Present waits out the rest of a refresh period itself (not without a display:
// offscreen, nothing refreshes).
// Resources upload their memory when a draw first needs them after a change; what the GPU draws
// into a surface is read back into its memory only when the memory is asked for (a lock,
// GetRenderTargetData, the read-back helper).
//
// A draw sends only what changed since the last one (gl_device_draw.cpp): the bindings and
// raster states through the mirror of the context (gl_state_cache.h), the vertex layout when
// the declaration, the streams or their GL buffers differ, the sampler states per unit, and the
// uniforms of each program by what that program was last sent (gl_device_uniforms.cpp).
//
// A long run of draws into one target is handed on to the driver in parts (a flush after every
// GL_FLUSH_PRIMITIVES primitives): a tiling software rasteriser such as llvmpipe bins a whole
// run before its threads rasterise any of it, and a later read of the target (a texture the
// frame draws with, a copy, the present) waits for all of it, so the threads start on the part
// sent while the frame goes on feeding the rest. And where the frame works long between its
// draws, the calls it has made are handed on to a driver thread that would otherwise wait for a
// full batch of them (GL_HAND_OVER_MICROSECONDS).
//
// Present draws the frame into the window's back buffer and hands it on; the swap that shows it
// (which waits for the driver to finish everything queued) comes with the device's next GL work,
// so that the program's update between two frames runs while the driver still draws the last.
// Texture levels written again go through an unpack buffer, an upload such a driver thread
// queues instead of finishing everything before it.
//
// GL objects are tied to the context: when the context is lost they are forgotten without GL
// calls, and Reset makes a new context in which managed resources upload again from memory.
#pragma once

#include "platform/d3d9/gl_access.h"
#include "platform/d3d9/gl_buffer_ring.h"
#include "platform/d3d9/gl_fixed_function.h"
#include "platform/d3d9/gl_state_cache.h"
#include "platform/d3d9/state_device.h"
#include "platform/types.h"

#include <SDL.h>

#include <epoxy/gl.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <map>
#include <memory>
#include <utility>
#include <vector>

// Whether the context the GL objects were made in still exists.
struct TGLContextToken
{
    bool alive = true;
    // The fences of the context's presented frames, which its buffers' rings reuse storage by.
    CGLFrameFences frames;
};

// What the GL driver allocates while it compiles and draws it keeps for its own caches past
// the context, in a module unloaded before the leak checker looks: sanitizer builds leave the
// driver's allocations out of the leak check while a guard lives.
struct TDriverAllocations
{
#if defined(__SANITIZE_ADDRESS__)
    TDriverAllocations()
    {
        __lsan_disable();
    }
    ~TDriverAllocations()
    {
        __lsan_enable();
    }
#else
    // A scope guard all the same, so that builds without the sanitizer see it used.
    TDriverAllocations() {}
#endif
};

// Keeps the GL driver's modules (Mesa's "*_dri.so") loaded for the rest of the process in a
// sanitizer build, once a context has loaded them. The driver keeps some of what it allocates
// at its start (the processor's cache layout on some machines) in its own globals until the
// process ends; once the module is unloaded at the display's shut-down, the leak checker no
// longer sees those globals and takes the memory for lost. Does nothing in other builds.
void KeepDriverModulesLoaded();

// Channels of a D3DCOLOR as red, green, blue and alpha from 0 to 1.
void D3DColorToFloats(D3DCOLOR color, float* rgba);
// A float state's value from its bits.
float FloatFromBits(DWORD bits);

// One vertex attribute of a draw as GL is given it.
struct TGLAttribute
{
    GLuint location = 0;
    GLint size = 0;
    GLenum type = 0;
    GLboolean normalized = GL_FALSE;
    GLuint buffer = 0;
    GLsizei stride = 0;
    uintptr_t offset = 0;
};

class CGLDevice : public CStateDevice
{
public:
    CGLDevice(CDirect3D9* direct3D, DWORD behaviorFlags, const D3DPRESENT_PARAMETERS& parameters);

    void ReadBackSurface(CSurface* surface) override;
    void LoseContext() override;
    bool WaitsForRefresh() const override { return mWaitsForRefresh; }

    bool MakeCurrent();
    // The GL texture of a texture resource with its levels uploaded.
    GLuint TextureName(IDirect3DBaseTexture9* texture, GLenum* target);
    // A texture resource (or nothing) bound to a texture unit, uploaded first.
    void BindTextureUnit(u32 unit, IDirect3DBaseTexture9* texture, GLenum* target);
    void SetProgramDraw(const TGLProgramDraw* draw);
    // A caller's program is going; so is what the device keeps of it.
    void ForgetProgram(GLuint program);
    // A surface is going: its framebuffers go with it.
    void ForgetFramebuffers(const void* surface);
    // GL objects being deleted leave the mirror of the bindings.
    void ForgetFramebufferName(GLuint framebuffer);
    void ForgetTextureName(GLuint texture);
    void ForgetBufferName(GLuint buffer);
    // Other code changed the context: everything is sent again.
    void InvalidateState();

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

    // The target a draw or clear last bound, with the versions its surfaces had then.
    struct TBoundTarget
    {
        const CSurface* color = nullptr;
        const CSurface* depth = nullptr;
        u32 colorVersion = 0;
        u32 depthVersion = 0;
        GLuint framebuffer = 0;
        bool known = false;
    };

    // The vertex layout last given to the vertex array.
    struct TBoundLayout
    {
        TGLAttribute attributes[GL_ATTRIBUTE_COUNT];
        u32 count = 0;
        u32 enabled = 0; // bit per location
        bool known = false;
    };

    // Where a caller's program keeps the uniforms the device sets (-1: it has none), and what
    // they were last sent.
    struct TProgramUniforms
    {
        GLint clipAdjust = -1;
        GLint fog = -1;
        GLint fogColor = -1;
        GLint alphaTest = -1;
        TGLUniformValue<4> sentClipAdjust;
        TGLUniformValue<4> sentFog;
        TGLUniformValue<4> sentFogColor;
        TGLUniformValue<2> sentAlphaTest;
    };

    // The context and the resources (gl_device.cpp).
    GLuint TextureOf(CResourceCore* texture, GLenum* target);
    bool MakeContext();
    // How presents wait for the display's refresh.
    void ApplySwapInterval();
    void PaceToRefresh();
    // Swaps the window's buffers for the frame the last Present drew into them.
    void ShowPresentedFrame();
    void DropContext(bool contextAlive);
    void ForgetAdapterObjects();
    TAttachment Locate(CSurface* surface);
    // A colour surface's texture of one level, given the surface's memory or left undefined.
    GLuint NewSurfaceTexture(const CSurface* surface, bool withMemory);
    GLuint Framebuffer(CSurface* color, CSurface* depth);
    // The back buffer's texture and its front texture trade places.
    void FlipFrontBuffer(CSurface* back);
    void BindTarget();
    // How many times the Direct3D viewport the GL viewport of the draws is (1 for none).
    GLint GuardFactor(const D3DVIEWPORT9& viewport) const;
    void MarkTargetDrawn();
    void MarkSurfaceDrawn(CSurface* surface);
    // The GL buffer of a vertex or index buffer with its writes uploaded, and where the
    // Direct3D buffer's first byte lies in it.
    GLuint BufferName(CResourceCore* owner, TBufferStorage* storage, GLenum binding,
                      uintptr_t* base);
    void ReadPixels(CSurface* surface, GLuint framebuffer, u8* memory);

    // Draws (gl_device_draw.cpp).
    void BindVertexLayout(const TDrawCall& draw, TVertexOffer* offer);
    void SendLayout(const TGLAttribute* attributes, u32 count);
    void ApplyRasterState();
    void SetDrawScissor(TGLRasterState& r) const;
    void ApplySamplers(u32 (&kinds)[MAX_TEXTURE_STAGES]);
    // Gives a texture unit's sampler object these Direct3D sampler states.
    void ConfigureSampler(u32 unit, const DWORD* states);
    void ApplyProgramSamplers(const TGLProgramDraw& draw);
    void Issue(const TDrawCall& draw);
    // Hands the calls queued for the driver's thread on to it when GL_HAND_OVER_MICROSECONDS
    // (the configured time) have passed since the adapter last did.
    void HandOverWhenDue();
    // Counts the draw's primitives into the bound target's run and flushes a long run.
    void FlushLongRun(UINT primitives);

    // Uniforms (gl_device_uniforms.cpp).
    void SetProgramStateUniforms(GLuint program);
    void SetFixedFunctionUniforms(TFixedFunctionProgram* program);
    void SetLightUniforms(TFixedFunctionProgram* program);

    SDL_Window* mWindow = nullptr;
    SDL_GLContext mContext = nullptr;
    std::shared_ptr<TGLContextToken> mToken;
    GLuint mVertexArray = 0;
    GLuint mStreamVertices = 0;
    GLuint mStreamIndices = 0;
    // The pixels of texture levels uploaded again pass through this buffer.
    GLuint mUnpackBuffer = 0;
    // One sampler object per texture unit, bound to its unit for the context's life.
    GLuint mSamplers[MAX_GL_PROGRAM_TEXTURES] = {};
    // Presents wait for the display's refresh, through the swap interval asked of the driver
    // and, where its swap came back early, by waiting out the rest of a refresh period.
    bool mWaitsForRefresh = false;
    bool mPacesPresents = false;
    u64 mRefreshTicks = 0;
    u64 mLastPresentTicks = 0;
    // A Present has drawn its frame into the window's back buffer and the swap that shows it
    // waits for the device's next GL work (MakeCurrent).
    bool mSwapPending = false;
    std::map<std::pair<const void*, const void*>, GLuint> mFramebuffers;
    CFixedFunctionCache mPrograms;
    TGLProgramDraw mProgramDraw;
    std::map<GLuint, TProgramUniforms> mProgramUniforms;
    CGLStateCache mGL;
    TBoundTarget mTarget;
    // The largest GL viewport, and the range its corners may lie in.
    GLint mMaxViewport[2] = {};
    GLint mViewportBounds[2] = {};
    // The framebuffer the primitives drawn since the last flush went to, and how many.
    GLuint mRunFramebuffer = 0;
    u32 mRunPrimitives = 0;
    // When the adapter last handed its queued calls on to the driver's thread, and how many
    // performance-counter ticks later it hands them on again.
    u64 mHandOverTicks = 0;
    u64 mHandOverInterval = 0;
    TBoundLayout mLayout;
    DWORD mSamplerCache[MAX_GL_PROGRAM_TEXTURES][MAX_SAMPLER_STATES] = {};
    bool mSamplerCacheValid[MAX_GL_PROGRAM_TEXTURES] = {};
};
