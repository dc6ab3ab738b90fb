// The GL adapter: targets, uploads, the vertex layout, render states, draws and presents.
#include "platform/d3d9/gl_device.h"

#include "platform/d3d9/direct3d.h"
#include "platform/d3d9/format_info.h"
#include "platform/d3d9/gl_formats.h"
#include "platform/win32/window_handle.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace
{
// What the GL driver allocates while it compiles and draws it keeps for its own caches past
// the context, in a module unloaded before the leak checker looks: sanitizer builds leave the
// driver's allocations out of the leak check.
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

constexpr float COLOR_SCALE = 1.0f / 255.0f;
constexpr double DEPTH_BIAS_UNITS = 16777216.0;

float FloatOf(DWORD bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

void ColorToFloats(D3DCOLOR color, float* out)
{
    out[0] = float((color >> 16) & 0xFF) * COLOR_SCALE;
    out[1] = float((color >> 8) & 0xFF) * COLOR_SCALE;
    out[2] = float(color & 0xFF) * COLOR_SCALE;
    out[3] = float(color >> 24) * COLOR_SCALE;
}

// Row-vector product: a applied first.
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b)
{
    D3DMATRIX result{};
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
        {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
            {
                sum += a.m[r][k] * b.m[k][c];
            }
            result.m[r][c] = sum;
        }
    }
    return result;
}

// The inverse transpose of the upper 3 x 3 of a matrix, row-major, for normals.
void NormalMatrix(const D3DMATRIX& w, float* out)
{
    const float a = w._11, b = w._12, c = w._13, d = w._21, e = w._22, f = w._23, g = w._31,
                h = w._32, i = w._33;
    const float ca = e * i - f * h, cb = f * g - d * i, cc = d * h - e * g;
    const float det = a * ca + b * cb + c * cc;
    const float s = det != 0.0f ? 1.0f / det : 0.0f;
    // Cofactor matrix divided by the determinant is the inverse transpose.
    const float m[9] = {ca * s,
                        cb * s,
                        cc * s,
                        (c * h - b * i) * s,
                        (a * i - c * g) * s,
                        (b * g - a * h) * s,
                        (b * f - c * e) * s,
                        (c * d - a * f) * s,
                        (a * e - b * d) * s};
    std::memcpy(out, m, sizeof(m));
}

GLenum PrimitiveMode(D3DPRIMITIVETYPE type)
{
    switch (type)
    {
    case D3DPT_POINTLIST:
        return GL_POINTS;
    case D3DPT_LINELIST:
        return GL_LINES;
    case D3DPT_LINESTRIP:
        return GL_LINE_STRIP;
    case D3DPT_TRIANGLESTRIP:
        return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN:
        return GL_TRIANGLE_FAN;
    default:
        return GL_TRIANGLES;
    }
}

GLenum CompareFunc(DWORD func)
{
    return func >= D3DCMP_NEVER && func <= D3DCMP_ALWAYS ? GLenum(GL_NEVER + (func - 1))
                                                         : GL_ALWAYS;
}

GLenum BlendFactor(DWORD blend)
{
    switch (blend)
    {
    case D3DBLEND_ZERO:
        return GL_ZERO;
    case D3DBLEND_SRCCOLOR:
        return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR:
        return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA:
    case D3DBLEND_BOTHSRCALPHA:
        return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA:
    case D3DBLEND_BOTHINVSRCALPHA:
        return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA:
        return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA:
        return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR:
        return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR:
        return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT:
        return GL_SRC_ALPHA_SATURATE;
    case D3DBLEND_BLENDFACTOR:
        return GL_CONSTANT_COLOR;
    case D3DBLEND_INVBLENDFACTOR:
        return GL_ONE_MINUS_CONSTANT_COLOR;
    default:
        return GL_ONE;
    }
}

GLenum BlendEquation(DWORD op)
{
    switch (op)
    {
    case D3DBLENDOP_SUBTRACT:
        return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT:
        return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN:
        return GL_MIN;
    case D3DBLENDOP_MAX:
        return GL_MAX;
    default:
        return GL_FUNC_ADD;
    }
}

GLenum StencilOp(DWORD op)
{
    switch (op)
    {
    case D3DSTENCILOP_ZERO:
        return GL_ZERO;
    case D3DSTENCILOP_REPLACE:
        return GL_REPLACE;
    case D3DSTENCILOP_INCRSAT:
        return GL_INCR;
    case D3DSTENCILOP_DECRSAT:
        return GL_DECR;
    case D3DSTENCILOP_INVERT:
        return GL_INVERT;
    case D3DSTENCILOP_INCR:
        return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR:
        return GL_DECR_WRAP;
    default:
        return GL_KEEP;
    }
}

GLint AddressMode(DWORD mode)
{
    switch (mode)
    {
    case D3DTADDRESS_MIRROR:
        return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP:
    case D3DTADDRESS_MIRRORONCE:
        return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER:
        return GL_CLAMP_TO_BORDER;
    default:
        return GL_REPEAT;
    }
}

GLint MinFilter(DWORD min, DWORD mip)
{
    const bool linear = min != D3DTEXF_POINT && min != D3DTEXF_NONE;
    switch (mip)
    {
    case D3DTEXF_POINT:
        return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    case D3DTEXF_LINEAR:
    case D3DTEXF_ANISOTROPIC:
        return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    default:
        return linear ? GL_LINEAR : GL_NEAREST;
    }
}

// A vertex element as GL reads it.
struct TGLElement
{
    GLint size;
    GLenum type;
    GLboolean normalized;
};

TGLElement DeclElement(BYTE type)
{
    switch (type)
    {
    case D3DDECLTYPE_FLOAT1:
        return {1, GL_FLOAT, GL_FALSE};
    case D3DDECLTYPE_FLOAT2:
        return {2, GL_FLOAT, GL_FALSE};
    case D3DDECLTYPE_FLOAT3:
        return {3, GL_FLOAT, GL_FALSE};
    case D3DDECLTYPE_D3DCOLOR:
        return {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE};
    case D3DDECLTYPE_UBYTE4:
        return {4, GL_UNSIGNED_BYTE, GL_FALSE};
    case D3DDECLTYPE_SHORT2:
        return {2, GL_SHORT, GL_FALSE};
    case D3DDECLTYPE_SHORT4:
        return {4, GL_SHORT, GL_FALSE};
    case D3DDECLTYPE_UBYTE4N:
        return {4, GL_UNSIGNED_BYTE, GL_TRUE};
    case D3DDECLTYPE_SHORT2N:
        return {2, GL_SHORT, GL_TRUE};
    case D3DDECLTYPE_SHORT4N:
        return {4, GL_SHORT, GL_TRUE};
    case D3DDECLTYPE_USHORT2N:
        return {2, GL_UNSIGNED_SHORT, GL_TRUE};
    case D3DDECLTYPE_USHORT4N:
        return {4, GL_UNSIGNED_SHORT, GL_TRUE};
    case D3DDECLTYPE_UDEC3:
        return {4, GL_UNSIGNED_INT_2_10_10_10_REV, GL_FALSE};
    case D3DDECLTYPE_DEC3N:
        return {4, GL_INT_2_10_10_10_REV, GL_TRUE};
    case D3DDECLTYPE_FLOAT16_2:
        return {2, GL_HALF_FLOAT, GL_FALSE};
    case D3DDECLTYPE_FLOAT16_4:
        return {4, GL_HALF_FLOAT, GL_FALSE};
    default:
        return {4, GL_FLOAT, GL_FALSE};
    }
}

// The attribute location of a declaration usage, or -1 for one the pipeline does not read.
int UsageLocation(BYTE usage, BYTE index)
{
    switch (usage)
    {
    case D3DDECLUSAGE_POSITION:
    case D3DDECLUSAGE_POSITIONT:
        return index == 0 ? int(GL_ATTRIBUTE_POSITION) : -1;
    case D3DDECLUSAGE_NORMAL:
        return index == 0 ? int(GL_ATTRIBUTE_NORMAL) : -1;
    case D3DDECLUSAGE_COLOR:
        return index < 2 ? int(GL_ATTRIBUTE_COLOR0 + index) : -1;
    case D3DDECLUSAGE_TEXCOORD:
        return index < MAX_TEXCOORD_SETS ? int(GL_ATTRIBUTE_TEXCOORD0 + index) : -1;
    case D3DDECLUSAGE_BLENDWEIGHT:
        return int(GL_ATTRIBUTE_BLENDWEIGHT);
    case D3DDECLUSAGE_BLENDINDICES:
        return int(GL_ATTRIBUTE_BLENDINDICES);
    case D3DDECLUSAGE_TANGENT:
        return int(GL_ATTRIBUTE_TANGENT);
    case D3DDECLUSAGE_BINORMAL:
        return int(GL_ATTRIBUTE_BINORMAL);
    default:
        return -1;
    }
}

// ---- Adapter objects ----

struct TGLBuffer : CAdapterObject
{
    std::shared_ptr<TGLContextToken> token;
    GLuint name = 0;
    ~TGLBuffer() override
    {
        if (token->alive)
        {
            glDeleteBuffers(1, &name);
        }
    }
};

struct TGLTexture : CAdapterObject
{
    std::shared_ptr<TGLContextToken> token;
    CGLDevice* device = nullptr;
    GLuint name = 0;
    GLenum target = GL_TEXTURE_2D;
    std::vector<u32> uploaded;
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
        glDeleteTextures(1, &name);
    }
};

struct TGLSurface : CAdapterObject
{
    std::shared_ptr<TGLContextToken> token;
    CGLDevice* device = nullptr;
    const void* surface = nullptr;
    GLuint texture = 0;
    GLuint renderbuffer = 0;
    GLenum depthAttachment = GL_DEPTH_ATTACHMENT;
    u32 uploaded = 0;
    ~TGLSurface() override
    {
        if (!token->alive)
        {
            return;
        }
        device->ForgetFramebuffers(surface);
        glDeleteTextures(1, &texture);
        glDeleteRenderbuffers(1, &renderbuffer);
    }
};

void SetSwizzle(GLenum target, const TGLFormat& format)
{
    glTexParameteri(target, GL_TEXTURE_SWIZZLE_R, format.swizzle[0]);
    glTexParameteri(target, GL_TEXTURE_SWIZZLE_G, format.swizzle[1]);
    glTexParameteri(target, GL_TEXTURE_SWIZZLE_B, format.swizzle[2]);
    glTexParameteri(target, GL_TEXTURE_SWIZZLE_A, format.swizzle[3]);
}

void UploadLevel(GLenum target, const CSurface* surface)
{
    const TGLFormat format = GetGLFormat(surface->mFormat);
    const GLint level = GLint(surface->mLevel);
    const GLsizei width = GLsizei(surface->mWidth);
    const GLsizei height = GLsizei(surface->mHeight);
    if (format.compressed)
    {
        glCompressedTexImage2D(target, level, format.internalFormat, width, height, 0,
                               GLsizei(surface->mMemory.size()), surface->mMemory.data());
        return;
    }
    glTexImage2D(target, level, GLint(format.internalFormat), width, height, 0, format.format,
                 format.type, surface->mMemory.data());
}

TTextureStorage* StorageOf(CResourceCore* core)
{
    if (auto* plain = dynamic_cast<CTexture*>(core))
    {
        return &plain->mStorage;
    }
    if (auto* cube = dynamic_cast<CCubeTexture*>(core))
    {
        return &cube->mStorage;
    }
    return nullptr;
}

GLenum LevelTarget(const TTextureStorage& storage, u32 face)
{
    return storage.faces == 6 ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face) : GL_TEXTURE_2D;
}
} // namespace

// ---- The access functions ----

const char* GLAttributeName(u32 location)
{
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
    auto* gl = dynamic_cast<CGLDevice*>(device);
    return gl != nullptr && gl->MakeCurrent();
}

u32 GLTextureName(IDirect3DBaseTexture9* texture, u32* target)
{
    auto* core = dynamic_cast<CResourceCore*>(texture);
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

HRESULT CGLDevice::AdapterInit()
{
    mWindow = GetSDLWindow(PresentParameters().hDeviceWindow);
    if (mWindow == nullptr || (SDL_GetWindowFlags(mWindow) & SDL_WINDOW_OPENGL) == 0)
    {
        return D3DERR_INVALIDCALL;
    }
    return MakeContext() ? D3D_OK : D3DERR_NOTAVAILABLE;
}

bool CGLDevice::MakeContext()
{
    [[maybe_unused]] const TDriverAllocations driver;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    mContext = SDL_GL_CreateContext(mWindow);
    if (mContext == nullptr || SDL_GL_MakeCurrent(mWindow, mContext) != 0)
    {
        return false;
    }
    mToken = std::make_shared<TGLContextToken>();
    const bool immediate =
        PresentParameters().PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE;
    SDL_GL_SetSwapInterval(immediate ? 0 : 1);
    glGenVertexArrays(1, &mVertexArray);
    glBindVertexArray(mVertexArray);
    glGenBuffers(1, &mStreamVertices);
    glGenBuffers(1, &mStreamIndices);
    glGenSamplers(GLsizei(MAX_GL_PROGRAM_TEXTURES), mSamplers);
    for (GLuint unit = 0; unit < MAX_GL_PROGRAM_TEXTURES; ++unit)
    {
        glBindSampler(unit, mSamplers[unit]);
    }
    glFrontFace(GL_CCW);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    mRasterCache.clear();
    std::fill(std::begin(mSamplerCacheValid), std::end(mSamplerCacheValid), false);
    return true;
}

bool CGLDevice::MakeCurrent()
{
    if (mContext == nullptr)
    {
        return false;
    }
    return SDL_GL_GetCurrentContext() == mContext || SDL_GL_MakeCurrent(mWindow, mContext) == 0;
}

void CGLDevice::ForgetAdapterObjects()
{
    for (CResourceCore* resource : mResources)
    {
        resource->mAdapterObject.reset();
    }
    mFramebuffers.clear();
    mProgramLocations.clear();
    mPrograms.Forget();
}

void CGLDevice::DropContext(bool contextAlive)
{
    if (mContext == nullptr)
    {
        return;
    }
    if (contextAlive && MakeCurrent())
    {
        ForgetAdapterObjects();
        for (auto& entry : mFramebuffers)
        {
            glDeleteFramebuffers(1, &entry.second);
        }
        glDeleteFramebuffers(1, &mFrontFramebuffer);
        glDeleteTextures(1, &mFrontCopy);
    }
    mToken->alive = false;
    ForgetAdapterObjects();
    mFrontFramebuffer = 0;
    mFrontCopy = 0;
    mFrontKept = false;
    SDL_GL_MakeCurrent(mWindow, nullptr);
    SDL_GL_DeleteContext(mContext);
    mContext = nullptr;
}

void CGLDevice::AdapterShutdown()
{
    DropContext(true);
}

void CGLDevice::LoseContext()
{
    DropContext(false);
    mLost = true;
}

HRESULT CGLDevice::AdapterReset()
{
    if (mContext == nullptr && !MakeContext())
    {
        return D3DERR_DEVICELOST;
    }
    mRasterCache.clear();
    return D3D_OK;
}

void CGLDevice::SetProgramDraw(const TGLProgramDraw* draw)
{
    mProgramDraw = draw != nullptr ? *draw : TGLProgramDraw{};
}

void CGLDevice::ForgetProgram(GLuint program)
{
    mProgramLocations.erase(program);
}

void CGLDevice::ForgetFramebuffers(const void* surface)
{
    for (auto entry = mFramebuffers.begin(); entry != mFramebuffers.end();)
    {
        if (entry->first.first == surface || entry->first.second == surface)
        {
            if (mToken != nullptr && mToken->alive)
            {
                glDeleteFramebuffers(1, &entry->second);
            }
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
    auto* core = dynamic_cast<CResourceCore*>(texture);
    TTextureStorage* storage = StorageOf(core);
    if (storage == nullptr)
    {
        return 0;
    }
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
        glBindTexture(made->target, made->name);
        glTexParameteri(made->target, GL_TEXTURE_BASE_LEVEL, 0);
        glTexParameteri(made->target, GL_TEXTURE_MAX_LEVEL, GLint(storage->levels) - 1);
        SetSwizzle(made->target, format);
        gl = made.get();
        core->mAdapterObject = std::move(made);
    }
    *target = gl->target;
    glBindTexture(gl->target, gl->name);
    if (format.internalFormat == 0)
    {
        return gl->name;
    }
    for (size_t i = 0; i < storage->surfaces.size(); ++i)
    {
        const CSurface* surface = storage->surfaces[i].get();
        if (gl->uploaded[i] != surface->mVersion)
        {
            UploadLevel(LevelTarget(*storage, surface->mFace), surface);
            gl->uploaded[i] = surface->mVersion;
        }
    }
    return gl->name;
}

CGLDevice::TAttachment CGLDevice::Locate(CSurface* surface)
{
    TAttachment attachment;
    if (surface->mContainer != nullptr)
    {
        TTextureStorage* storage = StorageOf(surface->mContainer);
        GLenum target = GL_TEXTURE_2D;
        attachment.texture =
            TextureName(dynamic_cast<IDirect3DBaseTexture9*>(surface->mContainer), &target);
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
            glGenTextures(1, &made->texture);
            glBindTexture(GL_TEXTURE_2D, made->texture);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
            SetSwizzle(GL_TEXTURE_2D, GetGLFormat(surface->mFormat));
        }
        gl = made.get();
        surface->mAdapterObject = std::move(made);
    }
    if (gl->texture != 0 && gl->uploaded != surface->mVersion)
    {
        glBindTexture(GL_TEXTURE_2D, gl->texture);
        UploadLevel(GL_TEXTURE_2D, surface);
        gl->uploaded = surface->mVersion;
    }
    attachment.texture = gl->texture;
    attachment.renderbuffer = gl->renderbuffer;
    attachment.depthAttachment = gl->depthAttachment;
    return attachment;
}

GLuint CGLDevice::Framebuffer(CSurface* color, CSurface* depth)
{
    const TAttachment colorAttachment = Locate(color);
    TAttachment depthAttachment;
    if (depth != nullptr)
    {
        depthAttachment = Locate(depth);
    }
    const auto key =
        std::make_pair(static_cast<const void*>(color), static_cast<const void*>(depth));
    auto found = mFramebuffers.find(key);
    if (found != mFramebuffers.end())
    {
        return found->second;
    }
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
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

void CGLDevice::BindTarget()
{
    const TDeviceState& state = State();
    glBindFramebuffer(GL_FRAMEBUFFER, Framebuffer(state.renderTargets[0], state.depthStencil));
    const D3DVIEWPORT9& v = state.viewport;
    glViewport(GLint(v.X), GLint(v.Y), GLsizei(v.Width), GLsizei(v.Height));
    glDepthRange(v.MinZ, v.MaxZ);
}

void CGLDevice::MarkTargetDrawn()
{
    CSurface* target = State().renderTargets[0];
    target->mAdapterNewer = true;
    if (target->mContainer != nullptr)
    {
        TTextureStorage* storage = StorageOf(target->mContainer);
        auto* gl = static_cast<TGLTexture*>(target->mContainer->mAdapterObject.get());
        if (gl != nullptr)
        {
            gl->uploaded[target->mFace * storage->levels + target->mLevel] = target->mVersion;
        }
    }
}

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
}

void CGLDevice::ReadBackSurface(CSurface* surface)
{
    if (!surface->mAdapterNewer || surface->IsDepthStencil() || !MakeCurrent())
    {
        surface->mAdapterNewer = false;
        return;
    }
    ReadPixels(surface, Framebuffer(surface, nullptr), surface->mMemory.data());
    surface->mAdapterNewer = false;
}

// ---- Buffers and the vertex layout ----

GLuint CGLDevice::BufferName(CResourceCore* owner, TBufferStorage* storage, GLenum binding)
{
    auto* gl = static_cast<TGLBuffer*>(owner->mAdapterObject.get());
    const GLenum usage = (owner->mUsage & D3DUSAGE_DYNAMIC) != 0 ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW;
    const GLsizeiptr size = GLsizeiptr(storage->memory.size());
    if (gl == nullptr)
    {
        auto made = std::make_unique<TGLBuffer>();
        made->token = mToken;
        glGenBuffers(1, &made->name);
        glBindBuffer(binding, made->name);
        glBufferData(binding, size, storage->memory.data(), usage);
        storage->ClearDirty();
        gl = made.get();
        owner->mAdapterObject = std::move(made);
        return gl->name;
    }
    glBindBuffer(binding, gl->name);
    if (storage->dirtyEnd > storage->dirtyBegin)
    {
        if (storage->discarded)
        {
            glBufferData(binding, size, nullptr, usage);
        }
        glBufferSubData(binding, GLintptr(storage->dirtyBegin),
                        GLsizeiptr(storage->dirtyEnd - storage->dirtyBegin),
                        storage->memory.data() + storage->dirtyBegin);
        storage->ClearDirty();
    }
    return gl->name;
}

namespace
{
struct TLayoutElement
{
    int location;
    TGLElement element;
    u32 stream;
    u32 offset;
};

// The elements of an FVF vertex, all in stream 0.
std::vector<TLayoutElement> FvfLayout(DWORD fvf, TVertexOffer* offer)
{
    std::vector<TLayoutElement> layout;
    u32 offset = 0;
    const DWORD position = fvf & D3DFVF_POSITION_MASK;
    offer->pretransformed = position == D3DFVF_XYZRHW;
    if (position == D3DFVF_XYZRHW || position == D3DFVF_XYZW)
    {
        layout.push_back({int(GL_ATTRIBUTE_POSITION), {4, GL_FLOAT, GL_FALSE}, 0, 0});
        offset = 16;
    }
    else
    {
        layout.push_back({int(GL_ATTRIBUTE_POSITION), {3, GL_FLOAT, GL_FALSE}, 0, 0});
        offset = 12;
        if (position >= D3DFVF_XYZB1 && position <= D3DFVF_XYZB5)
        {
            offset += 4 * ((position - D3DFVF_XYZRHW) / 2);
        }
    }
    if ((fvf & D3DFVF_NORMAL) != 0)
    {
        layout.push_back({int(GL_ATTRIBUTE_NORMAL), {3, GL_FLOAT, GL_FALSE}, 0, offset});
        offset += 12;
        offer->normal = true;
    }
    offset += (fvf & D3DFVF_PSIZE) != 0 ? 4 : 0;
    if ((fvf & D3DFVF_DIFFUSE) != 0)
    {
        layout.push_back(
            {int(GL_ATTRIBUTE_COLOR0), {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE}, 0, offset});
        offset += 4;
        offer->diffuse = true;
    }
    if ((fvf & D3DFVF_SPECULAR) != 0)
    {
        layout.push_back(
            {int(GL_ATTRIBUTE_COLOR1), {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE}, 0, offset});
        offset += 4;
        offer->specular = true;
    }
    const u32 sets =
        std::min<u32>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT, MAX_TEXCOORD_SETS);
    for (u32 set = 0; set < sets; ++set)
    {
        static const GLint FLOATS_BY_CODE[4] = {2, 3, 4, 1};
        const GLint floats = FLOATS_BY_CODE[(fvf >> (16 + 2 * set)) & 3];
        layout.push_back(
            {int(GL_ATTRIBUTE_TEXCOORD0 + set), {floats, GL_FLOAT, GL_FALSE}, 0, offset});
        offset += 4 * u32(floats);
    }
    return layout;
}

std::vector<TLayoutElement> DeclarationLayout(const CVertexDeclaration& declaration,
                                              TVertexOffer* offer)
{
    std::vector<TLayoutElement> layout;
    for (const D3DVERTEXELEMENT9& element : declaration.mElements)
    {
        const int location = UsageLocation(element.Usage, element.UsageIndex);
        if (location < 0)
        {
            continue;
        }
        offer->pretransformed |= element.Usage == D3DDECLUSAGE_POSITIONT;
        offer->normal |= location == int(GL_ATTRIBUTE_NORMAL);
        offer->diffuse |= location == int(GL_ATTRIBUTE_COLOR0);
        offer->specular |= location == int(GL_ATTRIBUTE_COLOR1);
        layout.push_back({location, DeclElement(element.Type), element.Stream, element.Offset});
    }
    return layout;
}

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
} // namespace

void CGLDevice::BindVertexLayout(const TDrawCall& draw, TVertexOffer* offer)
{
    const TDeviceState& state = State();
    const std::vector<TLayoutElement> layout = state.declaration != nullptr
                                                   ? DeclarationLayout(*state.declaration, offer)
                                                   : FvfLayout(state.fvf, offer);
    for (GLuint location = 0; location < GL_ATTRIBUTE_COUNT; ++location)
    {
        glDisableVertexAttribArray(location);
    }
    SetDefaultAttributes();
    for (const TLayoutElement& element : layout)
    {
        GLuint buffer = mStreamVertices;
        uintptr_t base = 0;
        GLsizei stride = GLsizei(draw.userStride);
        if (draw.userVertices == nullptr)
        {
            const TStreamBinding& stream = state.streams[element.stream];
            if (stream.buffer == nullptr)
            {
                continue;
            }
            buffer = BufferName(stream.buffer, &stream.buffer->mStorage, GL_ARRAY_BUFFER);
            base = stream.offset;
            stride = GLsizei(stream.stride);
        }
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glEnableVertexAttribArray(GLuint(element.location));
        glVertexAttribPointer(GLuint(element.location), element.element.size, element.element.type,
                              element.element.normalized, stride,
                              reinterpret_cast<const void*>(base + element.offset));
    }
}

// ---- Render states ----

void CGLDevice::ApplyRasterState()
{
    const DWORD* rs = State().renderStates;
    const RECT& scissor = State().scissor;
    std::vector<DWORD> wanted = {rs[D3DRS_CULLMODE],         rs[D3DRS_ZENABLE],
                                 rs[D3DRS_ZWRITEENABLE],     rs[D3DRS_ZFUNC],
                                 rs[D3DRS_ALPHABLENDENABLE], rs[D3DRS_SRCBLEND],
                                 rs[D3DRS_DESTBLEND],        rs[D3DRS_BLENDOP],
                                 rs[D3DRS_BLENDFACTOR],      rs[D3DRS_COLORWRITEENABLE],
                                 rs[D3DRS_STENCILENABLE],    rs[D3DRS_STENCILFUNC],
                                 rs[D3DRS_STENCILREF],       rs[D3DRS_STENCILMASK],
                                 rs[D3DRS_STENCILWRITEMASK], rs[D3DRS_STENCILFAIL],
                                 rs[D3DRS_STENCILZFAIL],     rs[D3DRS_STENCILPASS],
                                 rs[D3DRS_FILLMODE],         rs[D3DRS_SCISSORTESTENABLE],
                                 DWORD(scissor.left),        DWORD(scissor.top),
                                 DWORD(scissor.right),       DWORD(scissor.bottom),
                                 rs[D3DRS_DEPTHBIAS],        rs[D3DRS_SLOPESCALEDEPTHBIAS]};
    if (wanted == mRasterCache)
    {
        return;
    }
    mRasterCache = wanted;
    const DWORD cull = rs[D3DRS_CULLMODE];
    if (cull == D3DCULL_NONE)
    {
        glDisable(GL_CULL_FACE);
    }
    else
    {
        // Targets keep Direct3D's rows, which turns Direct3D's clockwise into GL's
        // counter-clockwise.
        glEnable(GL_CULL_FACE);
        glCullFace(cull == D3DCULL_CW ? GL_FRONT : GL_BACK);
    }
    const bool depth = rs[D3DRS_ZENABLE] != D3DZB_FALSE && State().depthStencil != nullptr;
    depth ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
    glDepthMask(rs[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    glDepthFunc(CompareFunc(rs[D3DRS_ZFUNC]));
    rs[D3DRS_ALPHABLENDENABLE] ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
    GLenum source = BlendFactor(rs[D3DRS_SRCBLEND]);
    GLenum dest = BlendFactor(rs[D3DRS_DESTBLEND]);
    if (rs[D3DRS_SRCBLEND] == D3DBLEND_BOTHSRCALPHA)
    {
        dest = GL_ONE_MINUS_SRC_ALPHA;
    }
    else if (rs[D3DRS_SRCBLEND] == D3DBLEND_BOTHINVSRCALPHA)
    {
        dest = GL_SRC_ALPHA;
    }
    glBlendFunc(source, dest);
    glBlendEquation(BlendEquation(rs[D3DRS_BLENDOP]));
    float factor[4];
    ColorToFloats(rs[D3DRS_BLENDFACTOR], factor);
    glBlendColor(factor[0], factor[1], factor[2], factor[3]);
    const DWORD mask = rs[D3DRS_COLORWRITEENABLE];
    glColorMask((mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0);
    rs[D3DRS_STENCILENABLE] ? glEnable(GL_STENCIL_TEST) : glDisable(GL_STENCIL_TEST);
    glStencilFunc(CompareFunc(rs[D3DRS_STENCILFUNC]), GLint(rs[D3DRS_STENCILREF]),
                  rs[D3DRS_STENCILMASK]);
    glStencilMask(rs[D3DRS_STENCILWRITEMASK]);
    glStencilOp(StencilOp(rs[D3DRS_STENCILFAIL]), StencilOp(rs[D3DRS_STENCILZFAIL]),
                StencilOp(rs[D3DRS_STENCILPASS]));
    glPolygonMode(GL_FRONT_AND_BACK, rs[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE
                                     : rs[D3DRS_FILLMODE] == D3DFILL_POINT   ? GL_POINT
                                                                             : GL_FILL);
    if (rs[D3DRS_SCISSORTESTENABLE])
    {
        glEnable(GL_SCISSOR_TEST);
        glScissor(scissor.left, scissor.top, scissor.right - scissor.left,
                  scissor.bottom - scissor.top);
    }
    else
    {
        glDisable(GL_SCISSOR_TEST);
    }
    const float bias = FloatOf(rs[D3DRS_DEPTHBIAS]);
    const float slope = FloatOf(rs[D3DRS_SLOPESCALEDEPTHBIAS]);
    if (bias != 0.0f || slope != 0.0f)
    {
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(slope, float(double(bias) * DEPTH_BIAS_UNITS));
    }
    else
    {
        glDisable(GL_POLYGON_OFFSET_FILL);
    }
}

void CGLDevice::ApplySamplers(u32 (&kinds)[MAX_TEXTURE_STAGES])
{
    const TDeviceState& state = State();
    for (u32 stage = 0; stage < MAX_TEXTURE_STAGES; ++stage)
    {
        kinds[stage] = 0;
        IDirect3DBaseTexture9* texture = state.textures[stage];
        if (texture == nullptr || state.stageStates[stage][D3DTSS_COLOROP] == D3DTOP_DISABLE)
        {
            continue;
        }
        glActiveTexture(GL_TEXTURE0 + stage);
        GLenum target = GL_TEXTURE_2D;
        TextureName(texture, &target);
        kinds[stage] = target == GL_TEXTURE_CUBE_MAP ? 2 : 1;
        ConfigureSampler(stage, state.samplerStates[stage]);
    }
    glActiveTexture(GL_TEXTURE0);
}

void CGLDevice::ConfigureSampler(u32 unit, const DWORD* ss)
{
    static_assert(GL_SAMPLER_STATE_COUNT == MAX_SAMPLER_STATES, "one numbering of the states");
    if (mSamplerCacheValid[unit] &&
        std::memcmp(mSamplerCache[unit], ss, sizeof(mSamplerCache[unit])) == 0)
    {
        return;
    }
    std::memcpy(mSamplerCache[unit], ss, sizeof(mSamplerCache[unit]));
    mSamplerCacheValid[unit] = true;
    const GLuint sampler = mSamplers[unit];
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER,
                        ss[D3DSAMP_MAGFILTER] == D3DTEXF_POINT ? GL_NEAREST : GL_LINEAR);
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER,
                        MinFilter(ss[D3DSAMP_MINFILTER], ss[D3DSAMP_MIPFILTER]));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, AddressMode(ss[D3DSAMP_ADDRESSU]));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, AddressMode(ss[D3DSAMP_ADDRESSV]));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, AddressMode(ss[D3DSAMP_ADDRESSW]));
    glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, FloatOf(ss[D3DSAMP_MIPMAPLODBIAS]));
    float border[4];
    ColorToFloats(ss[D3DSAMP_BORDERCOLOR], border);
    glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
}

void CGLDevice::ApplyProgramSamplers(const TGLProgramDraw& draw)
{
    for (u32 i = 0; i < draw.samplerCount; ++i)
    {
        const TGLProgramSampler& sampler = draw.samplers[i];
        if (sampler.unit >= MAX_GL_PROGRAM_TEXTURES)
        {
            continue;
        }
        DWORD states[MAX_SAMPLER_STATES];
        const DWORD* own = sampler.unit < MAX_PIXEL_SAMPLERS ? State().samplerStates[sampler.unit]
                                                             : State().samplerStates[0];
        for (u32 type = 0; type < MAX_SAMPLER_STATES; ++type)
        {
            states[type] = (sampler.mask & (1u << type)) != 0 ? sampler.values[type] : own[type];
        }
        ConfigureSampler(sampler.unit, states);
    }
}

void CGLDevice::SetProgramStateUniforms(GLuint program)
{
    auto found = mProgramLocations.find(program);
    if (found == mProgramLocations.end())
    {
        TProgramLocations made;
        made.clipAdjust = glGetUniformLocation(program, "uClipAdjust");
        made.fog = glGetUniformLocation(program, "uD3DFog");
        made.fogColor = glGetUniformLocation(program, "uD3DFogColor");
        made.alphaTest = glGetUniformLocation(program, "uD3DAlphaTest");
        found = mProgramLocations.emplace(program, made).first;
    }
    const TProgramLocations& at = found->second;
    const TDeviceState& state = State();
    const DWORD* rs = state.renderStates;
    const D3DVIEWPORT9& v = state.viewport;
    glUniform4f(at.clipAdjust, 1.0f / float(v.Width), 1.0f / float(v.Height), 0.0f, 0.0f);
    if (at.fog >= 0)
    {
        const DWORD table = rs[D3DRS_FOGTABLEMODE];
        const DWORD vertex = rs[D3DRS_FOGVERTEXMODE];
        const DWORD mode = table != D3DFOG_NONE    ? table
                           : vertex != D3DFOG_NONE ? vertex
                                                   : DWORD(D3DFOG_LINEAR);
        glUniform4f(at.fog, FloatOf(rs[D3DRS_FOGSTART]), FloatOf(rs[D3DRS_FOGEND]),
                    FloatOf(rs[D3DRS_FOGDENSITY]), float(mode & 3));
    }
    if (at.fogColor >= 0)
    {
        float color[4];
        ColorToFloats(rs[D3DRS_FOGCOLOR], color);
        color[3] = rs[D3DRS_FOGENABLE] ? 1.0f : 0.0f;
        glUniform4fv(at.fogColor, 1, color);
    }
    if (at.alphaTest >= 0)
    {
        const DWORD func = rs[D3DRS_ALPHATESTENABLE] ? rs[D3DRS_ALPHAFUNC] : 0;
        glUniform2f(at.alphaTest, float(func <= D3DCMP_ALWAYS ? func : D3DCMP_ALWAYS),
                    float(rs[D3DRS_ALPHAREF] & 0xFF));
    }
}

void CGLDevice::SetFixedFunctionUniforms(const TFixedFunctionProgram& program)
{
    const TDeviceState& state = State();
    const D3DMATRIX& world = state.transforms[D3DTS_WORLD];
    const D3DMATRIX worldView = Multiply(world, state.transforms[D3DTS_VIEW]);
    const D3DMATRIX all = Multiply(worldView, state.transforms[D3DTS_PROJECTION]);
    glUniformMatrix4fv(program.worldViewProjection, 1, GL_FALSE, &all._11);
    glUniformMatrix4fv(program.worldView, 1, GL_FALSE, &worldView._11);
    float normal[9];
    NormalMatrix(world, normal);
    glUniformMatrix3fv(program.normalMatrix, 1, GL_FALSE, normal);
    const D3DVIEWPORT9& v = state.viewport;
    glUniform4f(program.viewport, float(v.X), float(v.Y), float(v.Width), float(v.Height));
    glUniform4f(program.clipAdjust, 1.0f / float(v.Width), 1.0f / float(v.Height), 0.0f, 0.0f);
    const D3DMATERIAL9& m = state.material;
    glUniform4fv(program.materialDiffuse, 1, &m.Diffuse.r);
    glUniform4fv(program.materialAmbient, 1, &m.Ambient.r);
    glUniform4fv(program.materialEmissive, 1, &m.Emissive.r);
    const DWORD* rs = state.renderStates;
    float color[4];
    ColorToFloats(rs[D3DRS_AMBIENT], color);
    glUniform4fv(program.globalAmbient, 1, color);
    float directions[MAX_FF_LIGHTS * 3] = {};
    float diffuse[MAX_FF_LIGHTS * 4] = {};
    float ambient[MAX_FF_LIGHTS * 4] = {};
    GLint count = 0;
    for (const auto& entry : state.lights)
    {
        const D3DLIGHT9& light = entry.second.light;
        if (!entry.second.enabled || light.Type != D3DLIGHT_DIRECTIONAL ||
            count == GLint(MAX_FF_LIGHTS))
        {
            continue;
        }
        const D3DVECTOR& d = light.Direction;
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        const float scale = length > 0.0f ? 1.0f / length : 0.0f;
        directions[count * 3 + 0] = d.x * scale;
        directions[count * 3 + 1] = d.y * scale;
        directions[count * 3 + 2] = d.z * scale;
        std::memcpy(&diffuse[count * 4], &light.Diffuse.r, 4 * sizeof(float));
        std::memcpy(&ambient[count * 4], &light.Ambient.r, 4 * sizeof(float));
        ++count;
    }
    glUniform1i(program.lightCount, count);
    glUniform3fv(program.lightDirection, GLsizei(MAX_FF_LIGHTS), directions);
    glUniform4fv(program.lightDiffuse, GLsizei(MAX_FF_LIGHTS), diffuse);
    glUniform4fv(program.lightAmbient, GLsizei(MAX_FF_LIGHTS), ambient);
    glUniform3f(program.fog, FloatOf(rs[D3DRS_FOGSTART]), FloatOf(rs[D3DRS_FOGEND]),
                FloatOf(rs[D3DRS_FOGDENSITY]));
    ColorToFloats(rs[D3DRS_FOGCOLOR], color);
    glUniform4fv(program.fogColor, 1, color);
    ColorToFloats(rs[D3DRS_TEXTUREFACTOR], color);
    glUniform4fv(program.textureFactor, 1, color);
    glUniform1f(program.alphaReference, float(rs[D3DRS_ALPHAREF] & 0xFF));
    for (u32 stage = 0; stage < MAX_TEXTURE_STAGES; ++stage)
    {
        if (program.textureMatrix[stage] >= 0)
        {
            glUniformMatrix4fv(program.textureMatrix[stage], 1, GL_FALSE,
                               &state.transforms[D3DTS_TEXTURE0 + stage]._11);
        }
    }
}

// ---- Drawing ----

void CGLDevice::AdapterDraw(const TDrawCall& draw)
{
    [[maybe_unused]] const TDriverAllocations driver;
    if (!MakeCurrent())
    {
        return;
    }
    glBindVertexArray(mVertexArray);
    BindTarget();
    if (draw.userVertices != nullptr)
    {
        const UINT vertices = draw.indexed ? draw.minVertexIndex + draw.numVertices
                                           : VerticesForPrimitives(draw.type, draw.primitiveCount);
        glBindBuffer(GL_ARRAY_BUFFER, mStreamVertices);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices) * draw.userStride, draw.userVertices,
                     GL_STREAM_DRAW);
    }
    TVertexOffer offer;
    BindVertexLayout(draw, &offer);
    ApplyRasterState();
    if (mProgramDraw.program != 0)
    {
        glUseProgram(mProgramDraw.program);
        SetProgramStateUniforms(mProgramDraw.program);
        if (mProgramDraw.prepare != nullptr)
        {
            mProgramDraw.prepare(mProgramDraw.user);
        }
        ApplyProgramSamplers(mProgramDraw);
    }
    else
    {
        u32 kinds[MAX_TEXTURE_STAGES];
        ApplySamplers(kinds);
        const TFixedFunctionProgram* program =
            mPrograms.Get(MakeFixedFunctionKey(State(), offer, kinds));
        if (program == nullptr)
        {
            return;
        }
        glUseProgram(program->program);
        SetFixedFunctionUniforms(*program);
    }
    Issue(draw);
    MarkTargetDrawn();
}

void CGLDevice::Issue(const TDrawCall& draw)
{
    const GLenum mode = PrimitiveMode(draw.type);
    const GLsizei count = GLsizei(VerticesForPrimitives(draw.type, draw.primitiveCount));
    if (!draw.indexed)
    {
        glDrawArrays(mode, GLint(draw.userVertices != nullptr ? 0 : draw.startVertex), count);
        return;
    }
    if (draw.userIndices != nullptr)
    {
        const u32 size = draw.userIndexFormat == D3DFMT_INDEX32 ? 4 : 2;
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mStreamIndices);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(count) * size, draw.userIndices,
                     GL_STREAM_DRAW);
        glDrawElements(mode, count, size == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, nullptr);
        return;
    }
    CIndexBuffer* indices = State().indices;
    BufferName(indices, &indices->mStorage, GL_ELEMENT_ARRAY_BUFFER);
    const bool wide = indices->mFormat == D3DFMT_INDEX32;
    const uintptr_t offset = uintptr_t(draw.startIndex) * (wide ? 4 : 2);
    glDrawElementsBaseVertex(mode, count, wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                             reinterpret_cast<const void*>(offset), draw.baseVertexIndex);
}

void CGLDevice::AdapterClear(const RECT& area, DWORD flags, D3DCOLOR color, float z, DWORD stencil)
{
    if (!MakeCurrent())
    {
        return;
    }
    BindTarget();
    glEnable(GL_SCISSOR_TEST);
    glScissor(area.left, area.top, area.right - area.left, area.bottom - area.top);
    GLbitfield bits = 0;
    if ((flags & D3DCLEAR_TARGET) != 0)
    {
        float rgba[4];
        ColorToFloats(color, rgba);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if ((flags & D3DCLEAR_ZBUFFER) != 0)
    {
        glDepthMask(GL_TRUE);
        glClearDepth(z);
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    if ((flags & D3DCLEAR_STENCIL) != 0)
    {
        glStencilMask(0xFFFFFFFFu);
        glClearStencil(GLint(stencil));
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    glClear(bits);
    mRasterCache.clear();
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
    const GLuint from = Framebuffer(source, nullptr);
    const GLuint to = Framebuffer(dest, nullptr);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    mRasterCache.clear();
    glBlitFramebuffer(sourceRect.left, sourceRect.top, sourceRect.right, sourceRect.bottom,
                      destRect.left, destRect.top, destRect.right, destRect.bottom,
                      GL_COLOR_BUFFER_BIT, filter == D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    dest->mAdapterNewer = true;
    if (auto* gl = static_cast<TGLSurface*>(dest->mAdapterObject.get()))
    {
        gl->uploaded = dest->mVersion;
    }
    else if (dest->mContainer != nullptr)
    {
        auto* texture = static_cast<TGLTexture*>(dest->mContainer->mAdapterObject.get());
        TTextureStorage* storage = StorageOf(dest->mContainer);
        texture->uploaded[dest->mFace * storage->levels + dest->mLevel] = dest->mVersion;
    }
}

void CGLDevice::AdapterColorFill(CSurface* surface, const RECT& rect, D3DCOLOR color)
{
    if (!MakeCurrent())
    {
        return;
    }
    CSurface* saved = State().renderTargets[0];
    (void)saved;
    glBindFramebuffer(GL_FRAMEBUFFER, Framebuffer(surface, nullptr));
    glEnable(GL_SCISSOR_TEST);
    glScissor(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    float rgba[4];
    ColorToFloats(color, rgba);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    mRasterCache.clear();
    surface->mAdapterNewer = true;
    if (auto* gl = static_cast<TGLSurface*>(surface->mAdapterObject.get()))
    {
        gl->uploaded = surface->mVersion;
    }
    else if (surface->mContainer != nullptr)
    {
        auto* texture = static_cast<TGLTexture*>(surface->mContainer->mAdapterObject.get());
        TTextureStorage* storage = StorageOf(surface->mContainer);
        texture->uploaded[surface->mFace * storage->levels + surface->mLevel] = surface->mVersion;
    }
}

// ---- Presenting ----

void CGLDevice::AdapterKeepFrontBuffer()
{
    if (!MakeCurrent())
    {
        return;
    }
    CSurface* back = BackBuffer();
    const GLsizei width = GLsizei(back->mWidth);
    const GLsizei height = GLsizei(back->mHeight);
    if (mFrontCopy == 0)
    {
        glGenTextures(1, &mFrontCopy);
        glBindTexture(GL_TEXTURE_2D, mFrontCopy);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA,
                     GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
        glGenFramebuffers(1, &mFrontFramebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, mFrontFramebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, mFrontCopy, 0);
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, Framebuffer(back, nullptr));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, mFrontFramebuffer);
    glDisable(GL_SCISSOR_TEST);
    mRasterCache.clear();
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    mFrontKept = true;
}

const std::vector<u8>& CGLDevice::AdapterFrontBufferPixels()
{
    CSurface* back = BackBuffer();
    mFrontBuffer.assign(back->mMemory.size(), 0);
    if (mFrontKept && MakeCurrent())
    {
        // The copy is A8R8G8B8; a 16-bit back buffer reads it back in its own layout.
        ReadPixels(back, mFrontFramebuffer, mFrontBuffer.data());
    }
    return mFrontBuffer;
}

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
    glBindFramebuffer(GL_READ_FRAMEBUFFER, Framebuffer(back, nullptr));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    mRasterCache.clear();
    // The back buffer keeps Direct3D's top row first; the window's first row is its bottom.
    glBlitFramebuffer(0, 0, GLint(back->mWidth), GLint(back->mHeight), 0, height, width, 0,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    SDL_GL_SwapWindow(mWindow);
    return D3D_OK;
}
