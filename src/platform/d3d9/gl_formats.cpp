// Direct3D formats to OpenGL.
#include "platform/d3d9/gl_formats.h"

namespace
{
// Leaves compressed false and the swizzle at its default, red, green, blue, alpha, so an entry
// built by this alone is read back channel for channel.
TGLFormat Make(GLenum internalFormat, GLenum format, GLenum type)
{
    TGLFormat gl;
    gl.internalFormat = internalFormat;
    gl.format = format;
    gl.type = type;
    return gl;
}

// The upload format and type stay 0, because GL takes compressed blocks by their internal format
// alone.
TGLFormat Compressed(GLenum internalFormat)
{
    TGLFormat gl;
    gl.internalFormat = internalFormat;
    gl.compressed = true;
    return gl;
}

// Each argument names what a shader reads in that channel: a stored channel, GL_ZERO or GL_ONE.
// The struct is passed and returned by value, so the call can wrap Make directly.
TGLFormat Swizzled(TGLFormat gl, GLint r, GLint g, GLint b, GLint a)
{
    gl.swizzle[0] = r;
    gl.swizzle[1] = g;
    gl.swizzle[2] = b;
    gl.swizzle[3] = a;
    return gl;
}

// The X bits of a pixel may hold anything, so alpha is read as the constant 1 instead of from
// storage.
TGLFormat OpaqueAlpha(TGLFormat gl)
{
    return Swizzled(gl, GL_RED, GL_GREEN, GL_BLUE, GL_ONE);
}
} // namespace

TGLFormat GetGLFormat(D3DFORMAT format)
{
    switch (format)
    {
    case D3DFMT_A8R8G8B8:
        // With a REV type the first component sits in the lowest bits, so GL_BGRA puts blue there
        // and alpha on top: 0x80FF4000 gives alpha 0x80, red 0xFF, green 0x40, blue 0.
        return Make(GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV);
    case D3DFMT_X8R8G8B8:
        return OpaqueAlpha(Make(GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV));
    case D3DFMT_A8B8G8R8:
        return Make(GL_RGBA8, GL_RGBA, GL_UNSIGNED_INT_8_8_8_8_REV);
    case D3DFMT_X8B8G8R8:
        return OpaqueAlpha(Make(GL_RGBA8, GL_RGBA, GL_UNSIGNED_INT_8_8_8_8_REV));
    case D3DFMT_R8G8B8:
        return Make(GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE);
    case D3DFMT_R5G6B5:
        // This packed type has no REV, so the first component, red, takes the top five bits:
        // 0xF800 is pure red.
        return Make(GL_RGB8, GL_RGB, GL_UNSIGNED_SHORT_5_6_5);
    case D3DFMT_A1R5G5B5:
        return Make(GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV);
    case D3DFMT_X1R5G5B5:
        return OpaqueAlpha(Make(GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV));
    case D3DFMT_A4R4G4B4:
        return Make(GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV);
    case D3DFMT_X4R4G4B4:
        return OpaqueAlpha(Make(GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV));
    case D3DFMT_L8:
        return Swizzled(Make(GL_R8, GL_RED, GL_UNSIGNED_BYTE), GL_RED, GL_RED, GL_RED, GL_ONE);
    case D3DFMT_A8:
        return Swizzled(Make(GL_R8, GL_RED, GL_UNSIGNED_BYTE), GL_ZERO, GL_ZERO, GL_ZERO, GL_RED);
    case D3DFMT_A8L8:
        // The low byte is luminance and lands in red; the high byte is alpha and lands in green.
        return Swizzled(Make(GL_RG8, GL_RG, GL_UNSIGNED_BYTE), GL_RED, GL_RED, GL_RED, GL_GREEN);
    case D3DFMT_R32F:
        // Direct3D 9 reads the channels this format lacks as 1, where GL would give 0 for green
        // and blue.
        return Swizzled(Make(GL_R32F, GL_RED, GL_FLOAT), GL_RED, GL_ONE, GL_ONE, GL_ONE);
    case D3DFMT_A16B16G16R16F:
        return Make(GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT);
    case D3DFMT_A32B32G32R32F:
        return Make(GL_RGBA32F, GL_RGBA, GL_FLOAT);
    case D3DFMT_DXT1:
        return Compressed(GL_COMPRESSED_RGBA_S3TC_DXT1_EXT);
    // DXT2 shares the block layout of DXT3, and DXT4 that of DXT5; they differ only in whether the
    // colour is premultiplied by alpha, which decoding does not touch.
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
        return Compressed(GL_COMPRESSED_RGBA_S3TC_DXT3_EXT);
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
        return Compressed(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT);
    default:
        return {};
    }
}

// The attachment is written before the format is looked at, so the pointer must be valid even for
// a format that returns 0.
GLenum GetGLDepthFormat(D3DFORMAT format, GLenum* attachment)
{
    *attachment = GL_DEPTH_ATTACHMENT;
    switch (format)
    {
    case D3DFMT_D24S8:
    case D3DFMT_D24FS8:
    case D3DFMT_D24X4S4:
    case D3DFMT_D15S1:
        *attachment = GL_DEPTH_STENCIL_ATTACHMENT;
        return GL_DEPTH24_STENCIL8;
    case D3DFMT_D24X8:
        return GL_DEPTH_COMPONENT24;
    case D3DFMT_D16:
    case D3DFMT_D16_LOCKABLE:
        return GL_DEPTH_COMPONENT16;
    case D3DFMT_D32:
        return GL_DEPTH_COMPONENT32;
    case D3DFMT_D32F_LOCKABLE:
        return GL_DEPTH_COMPONENT32F;
    default:
        return 0;
    }
}
