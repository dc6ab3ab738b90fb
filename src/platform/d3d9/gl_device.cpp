// The GL adapter: the context, uploads, targets, clears, blits and presents (its draws are
// gl_device_draw.cpp).
#include "platform/d3d9/gl_device.h"

#include "platform/d3d9/direct3d.h"
#include "platform/d3d9/format_info.h"
#include "platform/d3d9/gl_buffer_ring.h"
#include "platform/d3d9/gl_formats.h"
#include "platform/win32/user.h"
#include "platform/win32/window_handle.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>

#include <dlfcn.h>
#include <link.h>
#endif

namespace
{
constexpr float COLOR_SCALE = 1.0f / 255.0f;
// The refresh a display that does not say its own is taken to have.
constexpr int DEFAULT_REFRESH_HERTZ = 60;
// The environment setting by which Mesa's GL drivers run a context's calls on a thread of
// their own.
constexpr const char* GL_THREAD_SETTING = "mesa_glthread";
constexpr u64 MICROSECONDS_PER_SECOND = 1000000;

// ---- Adapter objects ----

// A buffer's GL storage: a dynamic buffer's is a ring of regions (gl_buffer_ring.h).
struct TGLBuffer : CAdapterObject
{
    // Shared with the device and kept alive by this object, so it can be asked whether the context
    // still exists even when the buffer outlives it.
    std::shared_ptr<TGLContextToken> token;
    CGLDevice* device = nullptr;
    GLuint name = 0;
    bool dynamic = false;
    CGLBufferRing ring;
    // A Direct3D resource may be released after its context has gone, so the token is checked
    // before either the device pointer or GL is touched. The name leaves the device's mirror
    // before it is deleted: GL may hand the same name out again, and a stale mirror would then
    // take the new buffer for one already bound.
    ~TGLBuffer() override
    {
        if (token->alive)
        {
            device->ForgetBufferName(name);
            glDeleteBuffers(1, &name);
        }
    }
};

// Discarding wins over writing in place: once the old contents are given up, a fresh region takes
// the bytes and nothing a pending draw reads can be overlapped.
CGLBufferRing::eWrite WriteKind(const TBufferStorage& storage)
{
    if (storage.discarded)
    {
        return CGLBufferRing::eWriteDiscarded;
    }
    return storage.inPlace ? CGLBufferRing::eWriteInPlace : CGLBufferRing::eWriteNoOverwrite;
}

// A texture's or cube map's GL storage, made and brought up to date by CGLDevice::TextureOf.
struct TGLTexture : CAdapterObject
{
    std::shared_ptr<TGLContextToken> token;
    CGLDevice* device = nullptr;
    GLuint name = 0;
    GLenum target = GL_TEXTURE_2D;
    // The version of each surface that GL holds, in the order of the storage's surfaces; 0 counts
    // as not uploaded yet.
    std::vector<u32> uploaded;
    // The surfaces' addresses, used as keys into the framebuffer cache and not dereferenced, so
    // that the destructor can drop the framebuffers that have a level of this texture attached.
    std::vector<const void*> surfaces;
    ~TGLTexture() override
    {
        if (!token->alive)
        {
            return;
        }
        for (const void* surface : surfaces)
        {
            device->ForgetFramebuffers(surface);
        }
        device->ForgetTextureName(name);
        glDeleteTextures(1, &name);
    }
};

// A surface's GL storage. The back buffer also has a front texture, the last presented frame,
// which presents flip with its own (or copy into, for a swap effect that keeps the back buffer).
struct TGLSurface : CAdapterObject
{
    std::shared_ptr<TGLContextToken> token;
    CGLDevice* device = nullptr;
    const void* surface = nullptr;
    GLuint texture = 0;
    GLuint renderbuffer = 0;
    // Where the renderbuffer is attached; GetGLDepthFormat sets it for the format when the
    // renderbuffer is made.
    GLenum depthAttachment = GL_DEPTH_ATTACHMENT;
    // The surface version the texture holds. Drawing sets it to the surface's current version too,
    // so that older memory is not uploaded over drawn pixels.
    u32 uploaded = 0;
    GLuint front = 0;
    GLuint frontFramebuffer = 0;
    // Framebuffers go before the textures attached to them. Names that were not made are still 0,
    // which the glDelete calls ignore, so a depth surface and a colour surface share this path.
    ~TGLSurface() override
    {
        if (!token->alive)
        {
            return;
        }
        device->ForgetFramebuffers(surface);
        device->ForgetFramebufferName(frontFramebuffer);
        glDeleteFramebuffers(1, &frontFramebuffer);
        for (GLuint name : {texture, front})
        {
            device->ForgetTextureName(name);
            glDeleteTextures(1, &name);
        }
        glDeleteRenderbuffers(1, &renderbuffer);
    }
};

// Acts on the texture bound to target on the active unit, so the caller binds it first. The four
// entries say which stored channel, or constant, a shader reads as red, green, blue and alpha.
void SetSwizzle(GLenum target, const TGLFormat& format)
{
    glTexParameteri(target, GL_TEXTURE_SWIZZLE_R, format.swizzle[0]);
    glTexParameteri(target, GL_TEXTURE_SWIZZLE_G, format.swizzle[1]);
    glTexParameteri(target, GL_TEXTURE_SWIZZLE_B, format.swizzle[2]);
    glTexParameteri(target, GL_TEXTURE_SWIZZLE_A, format.swizzle[3]);
}

// Uploads a level from the surface's memory, or with an unpack buffer given, from that buffer
// after copying the memory into it in pieces. A driver that runs the GL calls on a thread of its
// own (Mesa's glthread) has to finish everything queued before a texture upload from memory, and
// queues one from a buffer.
void UploadLevel(GLenum target, const CSurface* surface, GLuint unpackBuffer = 0)
{
    // The texture must already be bound to target's binding point on the active unit; the level is
    // specified anew each time, storage included.
    const TGLFormat format = GetGLFormat(surface->mFormat);
    const GLint level = GLint(surface->mLevel);
    const GLsizei width = GLsizei(surface->mWidth);
    const GLsizei height = GLsizei(surface->mHeight);
    const GLsizeiptr bytes = GLsizeiptr(surface->mMemory.size());
    const void* pixels = surface->mMemory.data();
    if (unpackBuffer != 0)
    {
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, unpackBuffer);
        // Allocating new storage, rather than writing into the old, lets uploads still queued from
        // this buffer keep the bytes they were given.
        glBufferData(GL_PIXEL_UNPACK_BUFFER, bytes, nullptr, GL_STREAM_DRAW);
        UploadBufferBytes(GL_PIXEL_UNPACK_BUFFER, 0, surface->mMemory.data(), bytes);
        // While an unpack buffer is bound, GL reads the pixel pointer as an offset into it, so
        // null means its first byte.
        pixels = nullptr;
    }
    if (format.compressed)
    {
        glCompressedTexImage2D(target, level, format.internalFormat, width, height, 0,
                               GLsizei(bytes), pixels);
    }
    else
    {
        glTexImage2D(target, level, GLint(format.internalFormat), width, height, 0, format.format,
                     format.type, pixels);
    }
    if (unpackBuffer != 0)
    {
        // Left bound, the buffer would turn the memory pointer of the next direct upload into an
        // offset.
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    }
}

// A framebuffer's colour is this texture's only level.
void AttachColor(GLuint framebuffer, GLuint texture)
{
    // This bind goes past the device's mirror, so callers follow up with FramebufferChanged. The
    // framebuffer stays bound on return.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
}

// The values a vertex program reads for an attribute that the current vertex layout has no array
// for: white for the first colour, zero for the second, and w = 1 for the position and the texture
// coordinates. These belong to the context, so setting them once when it is made is enough.
void SetDefaultAttributes()
{
    glVertexAttrib4f(GL_ATTRIBUTE_POSITION, 0.0f, 0.0f, 0.0f, 1.0f);
    glVertexAttrib4f(GL_ATTRIBUTE_NORMAL, 0.0f, 0.0f, 0.0f, 0.0f);
    glVertexAttrib4f(GL_ATTRIBUTE_COLOR0, 1.0f, 1.0f, 1.0f, 1.0f);
    glVertexAttrib4f(GL_ATTRIBUTE_COLOR1, 0.0f, 0.0f, 0.0f, 0.0f);
    for (GLuint location = GL_ATTRIBUTE_TEXCOORD0; location < GL_ATTRIBUTE_COUNT; ++location)
    {
        glVertexAttrib4f(location, 0.0f, 0.0f, 0.0f, 1.0f);
    }
}

// GL numbers its six cube face targets in a row in Direct3D's face order, so face 2 gives
// GL_TEXTURE_CUBE_MAP_POSITIVE_X + 2, which is the positive Y face. Any other texture has one face
// and ignores the argument.
GLenum LevelTarget(const TTextureStorage& storage, u32 face)
{
    return storage.faces == 6 ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face) : GL_TEXTURE_2D;
}
} // namespace

// Unpacks a D3DCOLOR, which is ARGB from the highest byte down, into red, green, blue, alpha. For
// example 0x80FF0000 gives 1, 0, 0 and 128 / 255, about 0.502. The array must have room for four
// floats.
void D3DColorToFloats(D3DCOLOR color, float* rgba)
{
    rgba[0] = float((color >> 16) & 0xFF) * COLOR_SCALE;
    rgba[1] = float((color >> 8) & 0xFF) * COLOR_SCALE;
    rgba[2] = float(color & 0xFF) * COLOR_SCALE;
    rgba[3] = float(color >> 24) * COLOR_SCALE;
}

// Direct3D passes some float states through DWORD parameters as raw bits: 0x3F800000 is 1.0.
// Copying the bytes avoids both a numeric conversion and the undefined behaviour of reading
// through a cast pointer.
float FloatFromBits(DWORD bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// ---- The access functions ----

const char* GLAttributeName(u32 location)
{
    // The index is the attribute location, so the order must match the GL_ATTRIBUTE constants that
    // the device binds vertex elements to.
    static const char* const NAMES[GL_ATTRIBUTE_COUNT] = {
        "inPosition",    "inNormal",       "inColor0",    "inColor1",
        "inTexCoord0",   "inTexCoord1",    "inTexCoord2", "inTexCoord3",
        "inTexCoord4",   "inTexCoord5",    "inTexCoord6", "inTexCoord7",
        "inBlendWeight", "inBlendIndices", "inTangent",   "inBinormal"};
    return location < GL_ATTRIBUTE_COUNT ? NAMES[location] : nullptr;
}

void BindGLAttributeNames(u32 program)
{
    BindAttributeNames(program);
}

bool GLMakeCurrent(IDirect3DDevice9* device)
{
    // The cast gives null for a null device as well as for another adapter's, so both cases return
    // false. The functions below rely on the same cast.
    auto* gl = dynamic_cast<CGLDevice*>(device);
    return gl != nullptr && gl->MakeCurrent();
}

u32 GLTextureName(IDirect3DBaseTexture9* texture, u32* target)
{
    // The texture itself leads to its device, so the caller need not pass one. When 0 is returned,
    // *target is left as it was.
    CResourceCore* core = texture != nullptr ? GetTextureCore(texture) : nullptr;
    auto* device = core != nullptr ? dynamic_cast<CGLDevice*>(core->mDevice) : nullptr;
    if (device == nullptr || !device->MakeCurrent())
    {
        return 0;
    }
    GLenum glTarget = GL_TEXTURE_2D;
    const GLuint name = device->TextureName(texture, &glTarget);
    if (target != nullptr)
    {
        *target = glTarget;
    }
    return name;
}

void GLBindTexture(IDirect3DDevice9* device, u32 unit, IDirect3DBaseTexture9* texture)
{
    auto* gl = dynamic_cast<CGLDevice*>(device);
    if (gl != nullptr && unit < MAX_GL_PROGRAM_TEXTURES && gl->MakeCurrent())
    {
        // With a null texture nothing sets the target, so this initial value decides that the
        // unit's 2D binding is the one cleared.
        GLenum target = GL_TEXTURE_2D;
        gl->BindTextureUnit(unit, texture, &target);
    }
}

void GLInvalidateState(IDirect3DDevice9* device)
{
    auto* gl = dynamic_cast<CGLDevice*>(device);
    if (gl != nullptr && gl->MakeCurrent())
    {
        gl->InvalidateState();
    }
}

void GLSetProgramDraw(IDirect3DDevice9* device, const TGLProgramDraw* draw)
{
    if (auto* gl = dynamic_cast<CGLDevice*>(device))
    {
        gl->SetProgramDraw(draw);
    }
}

void GLForgetProgram(IDirect3DDevice9* device, u32 program)
{
    if (auto* gl = dynamic_cast<CGLDevice*>(device))
    {
        gl->ForgetProgram(program);
    }
}

CStateDevice* NewGLDevice(CDirect3D9* direct3D, DWORD behaviorFlags,
                          const D3DPRESENT_PARAMETERS& parameters)
{
    return new CGLDevice(direct3D, behaviorFlags, parameters);
}

// ---- Context ----

CGLDevice::CGLDevice(CDirect3D9* direct3D, DWORD behaviorFlags,
                     const D3DPRESENT_PARAMETERS& parameters)
    : CStateDevice(direct3D, eD3D9AdapterGL, behaviorFlags, parameters)
{
}

// In an AddressSanitizer build, pins the loaded Mesa driver modules so that they stay mapped until
// the process ends; in other builds it does nothing.
void KeepDriverModulesLoaded()
{
#if defined(__SANITIZE_ADDRESS__)
    std::vector<std::string> modules;
    // The callback only collects names, and the dlopen calls come after the walk, because the
    // loader holds its own lock while it iterates. Returning 0 keeps the walk going through the
    // remaining modules.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* found)
        {
            const char* name = info->dlpi_name;
            if (name != nullptr && std::strstr(name, "_dri.so") != nullptr)
            {
                static_cast<std::vector<std::string>*>(found)->emplace_back(name);
            }
            return 0;
        },
        &modules);
    for (const std::string& module : modules)
    {
        // Marks the loaded module as never unloaded; takes no reference to drop later.
        dlopen(module.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    }
#endif
}

HRESULT CGLDevice::AdapterInit()
{
    // SDL can create a GL context only for a window made with the OpenGL flag, so a window without
    // it is refused as an invalid call. A context that cannot be made reports the adapter as not
    // available instead.
    mWindow = GetSDLWindow(PresentParameters().hDeviceWindow);
    if (mWindow == nullptr || (SDL_GetWindowFlags(mWindow) & SDL_WINDOW_OPENGL) == 0)
    {
        return D3DERR_INVALIDCALL;
    }
    return MakeContext() ? D3D_OK : D3DERR_NOTAVAILABLE;
}

// Makes the context and everything that lives exactly as long as it does. AdapterInit calls this
// first, and AdapterReset calls it again after a lost context, so each name and cache tied to the
// old context has to be set afresh here. The attributes and the environment setting come before
// SDL_GL_CreateContext, which is what reads them.
bool CGLDevice::MakeContext()
{
    [[maybe_unused]] const TDriverAllocations driver;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    // Mesa's drivers then take the device's GL calls on a thread of their own, so that the
    // game's drawing and a software rasteriser's vertex work and binning overlap (the battle
    // frame waits for the driver only at the swap); other drivers ignore it, and a setting of
    // the user's own is kept.
    setenv(GL_THREAD_SETTING, "true", 0);
    mContext = SDL_GL_CreateContext(mWindow);
    if (mContext == nullptr || SDL_GL_MakeCurrent(mWindow, mContext) != 0)
    {
        return false;
    }
    KeepDriverModulesLoaded();
    // A new token for each context: objects of an earlier one keep their own token, whose alive
    // flag stays false, and so cannot delete names that now belong to this context.
    mToken = std::make_shared<TGLContextToken>();
    // Converts microseconds to performance-counter ticks, multiplying before dividing so that
    // short intervals do not round to zero. With a counter of 1,000,000,000 ticks a second, 500
    // microseconds become 500,000 ticks.
    mHandOverInterval = u64(Config().handOverMicroseconds) * SDL_GetPerformanceFrequency() /
                        MICROSECONDS_PER_SECOND;
    mHandOverTicks = SDL_GetPerformanceCounter();
    ApplySwapInterval();
    glGenVertexArrays(1, &mVertexArray);
    glGenBuffers(1, &mStreamVertices);
    glGenBuffers(1, &mStreamIndices);
    glGenBuffers(1, &mUnpackBuffer);
    glGenSamplers(GLsizei(MAX_GL_PROGRAM_TEXTURES), mSamplers);
    glFrontFace(GL_CCW);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, mMaxViewport);
    GLfloat bounds[2] = {};
    glGetFloatv(GL_VIEWPORT_BOUNDS_RANGE, bounds);
    mViewportBounds[0] = GLint(bounds[0]);
    mViewportBounds[1] = GLint(bounds[1]);
    // Surface memory is handed to GL with its rows packed without gaps. GL's default alignment of
    // 4 would expect padding: a 16-bit format 3 pixels wide has rows of 6 bytes, which GL would
    // step over as 8.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    SetDefaultAttributes();
    // The new sampler objects hold GL's default states, so nothing cached about the previous ones
    // applies.
    std::fill(std::begin(mSamplerCacheValid), std::end(mSamplerCacheValid), false);
    InvalidateState();
    return true;
}

// Makes the next draw send its state again, whatever a caller's own GL code has left behind. The
// sampler objects are bound to their units at once here, since that binding is one a caller may
// have replaced.
void CGLDevice::InvalidateState()
{
    mGL.Invalidate();
    mTarget.known = false;
    mLayout.known = false;
    for (GLuint unit = 0; unit < MAX_GL_PROGRAM_TEXTURES; ++unit)
    {
        glBindSampler(unit, mSamplers[unit]);
    }
}

// Every entry point that issues GL calls goes through here first, which is also what puts a
// presented frame on screen: AdapterPresent leaves the swap pending, and the next GL work performs
// it before anything else. The swap needs the context to be current, hence the order.
bool CGLDevice::MakeCurrent()
{
    if (mContext == nullptr)
    {
        return false;
    }
    const bool current =
        SDL_GL_GetCurrentContext() == mContext || SDL_GL_MakeCurrent(mWindow, mContext) == 0;
    if (current && mSwapPending)
    {
        ShowPresentedFrame();
    }
    return current;
}

// Destroys the GL side of all resources. Whether the names are also deleted in GL depends on the
// token, so DropContext calls this while the context is current, and again after marking the token
// dead. The Direct3D resources and their memory stay, and later uses make new GL objects from
// them.
void CGLDevice::ForgetAdapterObjects()
{
    for (CResourceCore* resource : mResources)
    {
        resource->mAdapterObject.reset();
    }
    mFramebuffers.clear();
    mProgramUniforms.clear();
    mPrograms.Forget();
    mTarget.known = false;
    mLayout.known = false;
}

void CGLDevice::DropContext(bool contextAlive)
{
    if (mContext == nullptr)
    {
        return;
    }
    // When the context is to be treated as lost, this stays false and no GL object is deleted one
    // by one; they are only forgotten.
    const bool current = contextAlive && MakeCurrent();
    if (current)
    {
        ForgetAdapterObjects();
        for (auto& entry : mFramebuffers)
        {
            glDeleteFramebuffers(1, &entry.second);
        }
    }
    mToken->frames.Release(current);
    // From here on, destructors of adapter objects make no GL calls and do not touch the device,
    // including those that run in the call below.
    mToken->alive = false;
    mSwapPending = false;
    ForgetAdapterObjects();
    SDL_GL_MakeCurrent(mWindow, nullptr);
    SDL_GL_DeleteContext(mContext);
    mContext = nullptr;
}

void CGLDevice::AdapterShutdown()
{
    DropContext(true);
}

// Drops the context without any GL clean-up, as for one that is gone already, and marks the device
// lost. AdapterReset makes a new context afterwards.
void CGLDevice::LoseContext()
{
    DropContext(false);
    mLost = true;
}

HRESULT CGLDevice::AdapterReset()
{
    // A context survives an ordinary reset and is made again only after a loss. In both cases the
    // present parameters may have changed, so the swap interval is applied again.
    if (mContext == nullptr && !MakeContext())
    {
        return D3DERR_DEVICELOST;
    }
    if (MakeCurrent())
    {
        ApplySwapInterval();
    }
    return D3D_OK;
}

void CGLDevice::ApplySwapInterval()
{
    // A windowed device shows its frames at the display's refresh whatever its interval, as
    // under a desktop compositor; a full-screen one unless its interval is IMMEDIATE.
    const D3DPRESENT_PARAMETERS& parameters = PresentParameters();
    mWaitsForRefresh = parameters.Windowed != FALSE ||
                       parameters.PresentationInterval != D3DPRESENT_INTERVAL_IMMEDIATE;
    SDL_GL_SetSwapInterval(mWaitsForRefresh ? 1 : 0);
    // Some drivers take the interval and still swap at once (a virtual display has no
    // vertical blank), so Present also waits out what is left of a refresh period. Without a
    // display there is no refresh to wait for.
    mPacesPresents = mWaitsForRefresh && !IsHeadless();
    // SDL gives a negative display index on failure and a refresh rate of 0 when it is not known;
    // either one falls back to the default, which also keeps the division below away from zero. At
    // 60 Hz and 1,000,000,000 ticks a second, a period is 16,666,666 ticks.
    SDL_DisplayMode mode = {};
    const int display = SDL_GetWindowDisplayIndex(mWindow);
    const int hertz =
        display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0
            ? mode.refresh_rate
            : DEFAULT_REFRESH_HERTZ;
    mRefreshTicks = SDL_GetPerformanceFrequency() / u64(hertz);
}

void CGLDevice::PaceToRefresh()
{
    if (!mPacesPresents)
    {
        return;
    }
    // The period runs from the end of the previous wait. If 5 ms of a 16.67 ms period have passed,
    // 11.67 ms are left and the delay is 11 ms: rounding down avoids asking for more than what is
    // left. A swap that already waited for the display finds the period over, or nearly so, and is
    // hardly delayed further.
    const u64 due = mLastPresentTicks + mRefreshTicks;
    const u64 now = SDL_GetPerformanceCounter();
    // Zero means no present has been timed yet, so the first one is not held back.
    if (mLastPresentTicks != 0 && now < due)
    {
        const u64 milliseconds = (due - now) * 1000 / SDL_GetPerformanceFrequency();
        SDL_Delay(u32(milliseconds));
    }
    mLastPresentTicks = SDL_GetPerformanceCounter();
}

void CGLDevice::SetProgramDraw(const TGLProgramDraw* draw)
{
    // The structure is copied, but the pointers in it are not followed: the sampler array and the
    // user data must stay valid until another program, or null, is set. An empty structure has
    // program 0, which ends the caller's program.
    mProgramDraw = draw != nullptr ? *draw : TGLProgramDraw{};
}

void CGLDevice::ForgetProgram(GLuint program)
{
    // Uniform locations are cached by program name, and a later program may get the same name with
    // other locations.
    mProgramUniforms.erase(program);
    mGL.ForgetProgram(program);
}

void CGLDevice::ForgetTextureName(GLuint texture)
{
    mGL.ForgetTexture(texture);
}

void CGLDevice::ForgetBufferName(GLuint buffer)
{
    mGL.ForgetBuffer(buffer);
    // The vertex layout refers to buffers by name, so a new buffer under this name must not pass
    // for the layout already set up.
    mLayout.known = false;
}

void CGLDevice::ForgetFramebufferName(GLuint framebuffer)
{
    mGL.ForgetFramebuffer(framebuffer);
}

// Drops each cached framebuffer that has this surface as its colour or its depth. This must happen
// before the surface goes away, since the cache is keyed by address and a new surface could be
// allocated at the same one.
void CGLDevice::ForgetFramebuffers(const void* surface)
{
    for (auto entry = mFramebuffers.begin(); entry != mFramebuffers.end();)
    {
        if (entry->first.first == surface || entry->first.second == surface)
        {
            if (mToken != nullptr && mToken->alive)
            {
                mGL.ForgetFramebuffer(entry->second);
                glDeleteFramebuffers(1, &entry->second);
            }
            // The remembered target may name the framebuffer just deleted, so BindTarget has to
            // look it up again.
            mTarget.known = false;
            entry = mFramebuffers.erase(entry);
        }
        else
        {
            ++entry;
        }
    }
}

// ---- Textures and surfaces ----

GLuint CGLDevice::TextureName(IDirect3DBaseTexture9* texture, GLenum* target)
{
    return TextureOf(GetTextureCore(texture), target);
}

// Finds or makes the GL texture of a resource and uploads the levels whose version differs from
// what GL holds, so an unchanged texture costs one comparison for each surface. Creation only sets
// up the name and its parameters; the same loop then uploads the levels for the first time.
GLuint CGLDevice::TextureOf(CResourceCore* core, GLenum* target)
{
    TTextureStorage* storage = core->TextureStorage();
    const TGLFormat format = GetGLFormat(storage->format);
    auto* gl = static_cast<TGLTexture*>(core->mAdapterObject.get());
    if (gl == nullptr)
    {
        auto made = std::make_unique<TGLTexture>();
        made->token = mToken;
        made->device = this;
        made->target = storage->faces == 6 ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
        made->uploaded.assign(storage->surfaces.size(), 0);
        for (const auto& surface : storage->surfaces)
        {
            made->surfaces.push_back(surface.get());
        }
        glGenTextures(1, &made->name);
        mGL.BindOnActiveUnit(made->target, made->name);
        glTexParameteri(made->target, GL_TEXTURE_BASE_LEVEL, 0);
        // GL's default highest level is 1000, and a texture whose chain stops short of what GL
        // expects counts as incomplete. A texture with 4 levels is limited to level 3.
        glTexParameteri(made->target, GL_TEXTURE_MAX_LEVEL, GLint(storage->levels) - 1);
        SetSwizzle(made->target, format);
        gl = made.get();
        core->mAdapterObject = std::move(made);
    }
    *target = gl->target;
    // The format has no GL equivalent, so there is nothing to upload and the name is returned
    // without any levels.
    if (format.internalFormat == 0)
    {
        return gl->name;
    }
    for (size_t i = 0; i < storage->surfaces.size(); ++i)
    {
        const CSurface* surface = storage->surfaces[i].get();
        if (gl->uploaded[i] != surface->mVersion)
        {
            // A level written again after its first upload (a texture the program fills as it
            // runs) is queued through the unpack buffer; first uploads, as a load makes them,
            // go straight from memory.
            mGL.BindOnActiveUnit(gl->target, gl->name);
            UploadLevel(LevelTarget(*storage, surface->mFace), surface,
                        gl->uploaded[i] != 0 ? mUnpackBuffer : 0);
            gl->uploaded[i] = surface->mVersion;
        }
    }
    return gl->name;
}

void CGLDevice::BindTextureUnit(u32 unit, IDirect3DBaseTexture9* texture, GLenum* target)
{
    // An upload binds on the active unit: that is the unit asked for.
    mGL.ActiveUnit(unit);
    const GLuint name = texture != nullptr ? TextureName(texture, target) : 0;
    mGL.BindTexture(unit, *target, name);
}

// Gives what to attach to a framebuffer for a surface, with its storage made and its memory
// uploaded. A surface inside a texture uses that texture's storage and names the face and level; a
// standalone one has a TGLSurface of its own, holding a renderbuffer for depth or a texture for
// colour.
CGLDevice::TAttachment CGLDevice::Locate(CSurface* surface)
{
    TAttachment attachment;
    if (surface->mContainer != nullptr)
    {
        TTextureStorage* storage = surface->mContainer->TextureStorage();
        GLenum target = GL_TEXTURE_2D;
        attachment.texture = TextureOf(surface->mContainer, &target);
        attachment.target = LevelTarget(*storage, surface->mFace);
        attachment.level = GLint(surface->mLevel);
        return attachment;
    }
    auto* gl = static_cast<TGLSurface*>(surface->mAdapterObject.get());
    if (gl == nullptr)
    {
        auto made = std::make_unique<TGLSurface>();
        made->token = mToken;
        made->device = this;
        made->surface = surface;
        if (surface->IsDepthStencil())
        {
            const GLenum format = GetGLDepthFormat(surface->mFormat, &made->depthAttachment);
            glGenRenderbuffers(1, &made->renderbuffer);
            glBindRenderbuffer(GL_RENDERBUFFER, made->renderbuffer);
            glRenderbufferStorage(GL_RENDERBUFFER, format, GLsizei(surface->mWidth),
                                  GLsizei(surface->mHeight));
        }
        else
        {
            // Made without its pixels: the version check below uploads them, in the same way as
            // after a later change.
            made->texture = NewSurfaceTexture(surface, false);
        }
        gl = made.get();
        surface->mAdapterObject = std::move(made);
    }
    if (gl->texture != 0 && gl->uploaded != surface->mVersion)
    {
        mGL.BindOnActiveUnit(GL_TEXTURE_2D, gl->texture);
        UploadLevel(GL_TEXTURE_2D, surface);
        gl->uploaded = surface->mVersion;
    }
    attachment.texture = gl->texture;
    attachment.renderbuffer = gl->renderbuffer;
    attachment.depthAttachment = gl->depthAttachment;
    return attachment;
}

// Makes a single-level texture for a surface and leaves it bound on the active unit. Without
// memory it has no storage yet, so the caller must upload before attaching it for drawing.
GLuint CGLDevice::NewSurfaceTexture(const CSurface* surface, bool withMemory)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    mGL.BindOnActiveUnit(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    SetSwizzle(GL_TEXTURE_2D, GetGLFormat(surface->mFormat));
    if (withMemory)
    {
        UploadLevel(GL_TEXTURE_2D, surface);
    }
    return texture;
}

GLuint CGLDevice::Framebuffer(CSurface* color, CSurface* depth)
{
    // Both surfaces are located even when the framebuffer is in the cache, because locating is
    // what uploads memory changed since the last use. It also comes before any framebuffer is
    // bound here.
    const TAttachment colorAttachment = Locate(color);
    TAttachment depthAttachment;
    if (depth != nullptr)
    {
        depthAttachment = Locate(depth);
    }
    // A null depth is part of the key, so the same colour surface has one framebuffer with each
    // depth surface it is used with and another without, as reads, fills and blits use.
    const auto key =
        std::make_pair(static_cast<const void*>(color), static_cast<const void*>(depth));
    auto found = mFramebuffers.find(key);
    if (found != mFramebuffers.end())
    {
        return found->second;
    }
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    mGL.BindFramebuffer(framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, colorAttachment.target,
                           colorAttachment.texture, colorAttachment.level);
    if (depth != nullptr)
    {
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, depthAttachment.depthAttachment, GL_RENDERBUFFER,
                                  depthAttachment.renderbuffer);
    }
    mFramebuffers.emplace(key, framebuffer);
    return framebuffer;
}

// Binds the current target and viewport. Comparing surfaces and versions avoids locating both
// attachments for each draw; a changed version means the program wrote the memory, which
// Framebuffer then uploads. The colour target must not be null.
void CGLDevice::BindTarget()
{
    const TDeviceState& state = State();
    CSurface* color = state.renderTargets[0];
    CSurface* depth = state.depthStencil;
    // The same surfaces with the same memory are bound to the same framebuffer already.
    const bool same = mTarget.known && mTarget.color == color && mTarget.depth == depth &&
                      mTarget.colorVersion == color->mVersion &&
                      (depth == nullptr || mTarget.depthVersion == depth->mVersion);
    if (!same)
    {
        mTarget.framebuffer = Framebuffer(color, depth);
        mTarget.color = color;
        mTarget.depth = depth;
        mTarget.colorVersion = color->mVersion;
        mTarget.depthVersion = depth != nullptr ? depth->mVersion : 0;
        mTarget.known = true;
    }
    mGL.BindFramebuffer(mTarget.framebuffer);
    const D3DVIEWPORT9& v = state.viewport;
    const GLint factor = GuardFactor(v);
    const GLint width = GLint(v.Width);
    const GLint height = GLint(v.Height);
    // Enlarges the viewport about its centre. With a factor of 4, a viewport at x = 0 and 640 wide
    // starts at -3 * 640 / 2 = -960 and is 2560 wide, so its centre stays at 320. The vertex
    // program shrinks x and y to match, which leaves the image in place while GL clips further
    // out.
    mGL.SetViewport({GLint(v.X) - (factor - 1) * width / 2, GLint(v.Y) - (factor - 1) * height / 2,
                     factor * width, factor * height, v.MinZ, v.MaxZ});
}

GLint CGLDevice::GuardFactor(const D3DVIEWPORT9& v) const
{
    const GLint width = GLint(v.Width);
    const GLint height = GLint(v.Height);
    // The enlarged viewport keeps the Direct3D one's centre only when its margins are whole pixels.
    if (width % 2 != 0 || height % 2 != 0)
    {
        return 1;
    }
    // Takes the largest factor the driver allows, halving until both the size and the position
    // fit. With a size limit of 16384, a viewport 1920 wide fails at 16 (30720) and passes at 8
    // (15360), given bounds that reach down to -6720. If none fits, 1 keeps the plain viewport.
    for (GLint factor = GL_GUARD_BAND_FACTOR; factor > 1; factor /= 2)
    {
        const GLint x = GLint(v.X) - (factor - 1) * width / 2;
        const GLint y = GLint(v.Y) - (factor - 1) * height / 2;
        if (factor * width <= mMaxViewport[0] && factor * height <= mMaxViewport[1] &&
            x >= mViewportBounds[0] && y >= mViewportBounds[0] &&
            x + factor * width <= mViewportBounds[1] && y + factor * height <= mViewportBounds[1])
        {
            return factor;
        }
    }
    return 1;
}

void CGLDevice::MarkTargetDrawn()
{
    MarkSurfaceDrawn(State().renderTargets[0]);
}

// Called after GL has written a colour surface. It records that the memory is out of date, so
// ReadBackSurface fetches the pixels, and that the texture is current, so the next Locate does not
// upload the old memory over what was drawn.
void CGLDevice::MarkSurfaceDrawn(CSurface* surface)
{
    surface->mAdapterNewer = true;
    if (auto* gl = static_cast<TGLSurface*>(surface->mAdapterObject.get()))
    {
        gl->uploaded = surface->mVersion;
    }
    else if (surface->mContainer != nullptr)
    {
        TTextureStorage* storage = surface->mContainer->TextureStorage();
        auto* gl = static_cast<TGLTexture*>(surface->mContainer->mAdapterObject.get());
        if (gl != nullptr)
        {
            // Surfaces are ordered by face and then by level: with 4 levels, level 1 of face 2 is
            // entry 2 * 4 + 1 = 9.
            gl->uploaded[surface->mFace * storage->levels + surface->mLevel] = surface->mVersion;
        }
    }
}

// Reads the whole surface, tightly packed, into memory that must be large enough for it. Rows need
// no turning over, as targets keep Direct3D's top row first. A format that GL cannot read this way
// leaves the memory untouched.
void CGLDevice::ReadPixels(CSurface* surface, GLuint framebuffer, u8* memory)
{
    const TGLFormat format = GetGLFormat(surface->mFormat);
    if (format.internalFormat == 0 || format.compressed)
    {
        return;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glReadPixels(0, 0, GLsizei(surface->mWidth), GLsizei(surface->mHeight), format.format,
                 format.type, memory);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // The binds above went past the mirror, which must not go on assuming the previous
    // framebuffer.
    mGL.FramebufferChanged();
}

void CGLDevice::ReadBackSurface(CSurface* surface)
{
    // Depth surfaces are not read back; their flag is simply cleared. A surface whose memory is
    // already current costs no GL call.
    if (!surface->mAdapterNewer || surface->IsDepthStencil() || !MakeCurrent())
    {
        surface->mAdapterNewer = false;
        return;
    }
    ReadPixels(surface, Framebuffer(surface, nullptr), surface->mMemory.data());
    surface->mAdapterNewer = false;
}

// ---- Buffers ----

GLuint CGLDevice::BufferName(CResourceCore* owner, TBufferStorage* storage, GLenum binding,
                             uintptr_t* base)
{
    // Returns the GL buffer with the resource's latest bytes in it. *base is where those bytes
    // start, and draws must add it to their offsets: it is 0 for a static buffer and moves with
    // the ring's region for a dynamic one.
    auto* gl = static_cast<TGLBuffer*>(owner->mAdapterObject.get());
    const GLsizeiptr size = GLsizeiptr(storage->memory.size());
    if (gl == nullptr)
    {
        auto made = std::make_unique<TGLBuffer>();
        made->token = mToken;
        made->device = this;
        made->dynamic = (owner->mUsage & D3DUSAGE_DYNAMIC) != 0;
        glGenBuffers(1, &made->name);
        mGL.BindBuffer(binding, made->name);
        if (made->dynamic)
        {
            mCounters.bufferBytesAllocated +=
                made->ring.Create(binding, storage->memory.data(), u32(size), &mToken->frames);
        }
        else
        {
            glBufferData(binding, size, nullptr, GL_STATIC_DRAW);
            UploadBufferBytes(binding, 0, storage->memory.data(), size);
            mCounters.bufferBytesAllocated += u64(size);
        }
        // Creation uploaded the whole memory, so changes noted before it must not be sent a second
        // time.
        storage->ClearDirty();
        gl = made.get();
        owner->mAdapterObject = std::move(made);
    }
    else if (storage->dirtyEnd > storage->dirtyBegin)
    {
        mGL.BindBuffer(binding, gl->name);
        if (gl->dynamic)
        {
            mCounters.bufferWaits +=
                gl->ring.Write(binding, storage->memory.data(), storage->dirtyBegin,
                               storage->dirtyEnd, WriteKind(*storage));
        }
        else
        {
            // New storage for a discarded static buffer lets pending draws keep the old one, so
            // the upload that follows does not have to wait for them.
            if (storage->discarded)
            {
                glBufferData(binding, size, nullptr, GL_STATIC_DRAW);
                mCounters.bufferBytesAllocated += u64(size);
            }
            UploadBufferBytes(binding, GLintptr(storage->dirtyBegin),
                              storage->memory.data() + storage->dirtyBegin,
                              GLsizeiptr(storage->dirtyEnd - storage->dirtyBegin));
        }
        // The storage now starts to collect a new range, and also a new answer to how the next
        // write may overlap pending draws.
        storage->ClearDirty();
    }
    *base = gl->dynamic ? gl->ring.Base() : 0;
    return gl->name;
}

void CGLDevice::AdapterClear(const RECT& area, DWORD flags, D3DCOLOR color, float z, DWORD stencil)
{
    if (!MakeCurrent())
    {
        return;
    }
    BindTarget();
    // A clear of the whole target goes without the scissor, which drivers clear fastest.
    const CSurface* target = State().renderTargets[0];
    const bool whole = area.left == 0 && area.top == 0 && UINT(area.right) >= target->mWidth &&
                       UINT(area.bottom) >= target->mHeight;
    // Converts the edges to GL's x, y, width and height. No vertical flip is needed, since row 0
    // of a target is Direct3D's top row.
    const GLint box[4] = {area.left, area.top, area.right - area.left, area.bottom - area.top};
    // glClear obeys the scissor and the write masks, so the states left by the last draw are
    // replaced for the buffers being cleared; otherwise a draw with depth writes off would also
    // stop a depth clear.
    mGL.SetForWrites(whole ? nullptr : box, (flags & D3DCLEAR_TARGET) != 0,
                     (flags & D3DCLEAR_ZBUFFER) != 0, (flags & D3DCLEAR_STENCIL) != 0);
    GLbitfield bits = 0;
    if ((flags & D3DCLEAR_TARGET) != 0)
    {
        float rgba[4];
        D3DColorToFloats(color, rgba);
        glClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if ((flags & D3DCLEAR_ZBUFFER) != 0)
    {
        glClearDepth(z);
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    if ((flags & D3DCLEAR_STENCIL) != 0)
    {
        glClearStencil(GLint(stencil));
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    glClear(bits);
    // Only colour is ever read back into memory, so a clear of depth or stencil alone leaves the
    // surface's memory valid.
    if ((flags & D3DCLEAR_TARGET) != 0)
    {
        MarkTargetDrawn();
    }
}

void CGLDevice::AdapterStretch(CSurface* source, const RECT& sourceRect, CSurface* dest,
                               const RECT& destRect, D3DTEXTUREFILTERTYPE filter)
{
    if (!MakeCurrent())
    {
        return;
    }
    // Both framebuffers are fetched before either is bound, because fetching can create one and
    // bind it on the way, and can upload textures.
    const GLuint from = Framebuffer(source, nullptr);
    const GLuint to = Framebuffer(dest, nullptr);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
    mGL.FramebufferChanged();
    // A blit is cut by the scissor, so one left on by a draw would lose part of the destination.
    mGL.SetForWrites(nullptr, true, false, false);
    // Every filter other than linear, including none, copies the nearest pixel.
    glBlitFramebuffer(sourceRect.left, sourceRect.top, sourceRect.right, sourceRect.bottom,
                      destRect.left, destRect.top, destRect.right, destRect.bottom,
                      GL_COLOR_BUFFER_BIT, filter == D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
    // The destination's memory is now older than its texture; the source was only read.
    MarkSurfaceDrawn(dest);
}

void CGLDevice::AdapterColorFill(CSurface* surface, const RECT& rect, D3DCOLOR color)
{
    if (!MakeCurrent())
    {
        return;
    }
    mGL.BindFramebuffer(Framebuffer(surface, nullptr));
    const GLint box[4] = {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
    mGL.SetForWrites(box, true, false, false);
    float rgba[4];
    D3DColorToFloats(color, rgba);
    glClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    MarkSurfaceDrawn(surface);
}

// ---- Presenting ----

void CGLDevice::AdapterKeepFrontBuffer()
{
    if (!MakeCurrent())
    {
        return;
    }
    CSurface* back = BackBuffer();
    // Fetched even when the frame is flipped rather than copied: it makes sure that the back
    // buffer's adapter object exists before it is used below, and that its latest memory is in the
    // texture.
    const GLuint backFramebuffer = Framebuffer(back, nullptr);
    auto* gl = static_cast<TGLSurface*>(back->mAdapterObject.get());
    if (gl->frontFramebuffer == 0)
    {
        // The front starts with a copy of the back buffer's memory, which also gives it the
        // storage it needs to be attached.
        gl->front = NewSurfaceTexture(back, true);
        glGenFramebuffers(1, &gl->frontFramebuffer);
        AttachColor(gl->frontFramebuffer, gl->front);
        mGL.FramebufferChanged();
    }
    if (PresentParameters().SwapEffect == D3DSWAPEFFECT_COPY)
    {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, backFramebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, gl->frontFramebuffer);
        mGL.FramebufferChanged();
        mGL.SetForWrites(nullptr, true, false, false);
        const GLint width = GLint(back->mWidth);
        const GLint height = GLint(back->mHeight);
        glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
        return;
    }
    FlipFrontBuffer(back);
}

void CGLDevice::FlipFrontBuffer(CSurface* back)
{
    auto* gl = static_cast<TGLSurface*>(back->mAdapterObject.get());
    // The frame just drawn becomes the front without a copy; the back buffer goes on in the
    // texture of the frame before, which a discarding or flipping swap chain leaves it with.
    std::swap(gl->texture, gl->front);
    AttachColor(gl->frontFramebuffer, gl->front);
    // The framebuffers that draw to the back buffer still have the texture that became the front.
    // They are pointed at the new one and keep their names, so the cache and the remembered target
    // stay valid.
    for (const auto& entry : mFramebuffers)
    {
        if (entry.first.first == back)
        {
            AttachColor(entry.second, gl->texture);
        }
    }
    mGL.FramebufferChanged();
    // The back buffer's pixels are now in its texture only: a lock reads them back.
    back->mAdapterNewer = true;
}

const std::vector<u8>& CGLDevice::AdapterFrontBufferPixels()
{
    CSurface* back = BackBuffer();
    // Black pixels, with alpha 0 where there is any, are what a caller gets before the first frame
    // is kept or without a context. The returned reference is to this one vector, so the next call
    // overwrites it.
    mFrontBuffer.assign(back->mMemory.size(), 0);
    const auto* gl = static_cast<const TGLSurface*>(back->mAdapterObject.get());
    if (gl != nullptr && gl->frontFramebuffer != 0 && MakeCurrent())
    {
        ReadPixels(back, gl->frontFramebuffer, mFrontBuffer.data());
    }
    return mFrontBuffer;
}

// Blits the frame to the window and flushes, but leaves the swap to the next MakeCurrent. So a
// present returns before the frame is shown, and the wait for the swap falls into the next GL
// work.
HRESULT CGLDevice::AdapterPresent()
{
    [[maybe_unused]] const TDriverAllocations driver;
    if (!MakeCurrent())
    {
        return D3DERR_DEVICELOST;
    }
    CSurface* back = BackBuffer();
    int width = 0;
    int height = 0;
    SDL_GL_GetDrawableSize(mWindow, &width, &height);
    // The frame is in the front texture, whether it was flipped there or copied.
    const auto* gl = static_cast<const TGLSurface*>(back->mAdapterObject.get());
    // Without a front texture, the back buffer itself is shown.
    const GLuint frame = gl != nullptr && gl->frontFramebuffer != 0 ? gl->frontFramebuffer
                                                                    : Framebuffer(back, nullptr);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, frame);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    mGL.FramebufferChanged();
    mGL.SetForWrites(nullptr, true, false, false);
    // The back buffer keeps Direct3D's top row first; the window's first row is its bottom.
    glBlitFramebuffer(0, 0, GLint(back->mWidth), GLint(back->mHeight), 0, height, width, 0,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // The swap waits for the driver to finish the frame; until the device's next GL work it
    // finishes while the program updates instead of idling through the update.
    glFlush();
    mHandOverTicks = SDL_GetPerformanceCounter();
    mSwapPending = true;
    return D3D_OK;
}

void CGLDevice::ShowPresentedFrame()
{
    // Cleared first, so that the frame is swapped once however many calls to MakeCurrent follow.
    mSwapPending = false;
    SDL_GL_SwapWindow(mWindow);
    ++mCounters.swaps;
    // The frame's fence goes in after the swap, once all of its draws have been issued. Buffer
    // rings compare their regions with the frames that have ended here to decide whether they may
    // reuse storage, so every swap must count as exactly one frame.
    mToken->frames.EndFrame();
    PaceToRefresh();
}
