// What the GL adapter last sent to its context, so that a draw sends only what changed: the
// program in use, the vertex array, the framebuffer, the array and element buffers, the active
// texture unit and each unit's 2D and cube texture, the viewport with its depth range, and the
// raster states of the fixed-function pipeline (CGLRasterState, compared group by group).
//
// Every entry starts unknown, and everything goes back to unknown (Invalidate) when code outside
// the adapter may have changed the context (an effect linking its programs, code drawing with GL
// of its own; gl_access.h's GLInvalidateState): the next request then sends its value whatever
// it is. A GL object being deleted leaves the bindings GL itself clears (ForgetTexture,
// ForgetBuffer, ForgetProgram, ForgetFramebuffer), so that a later object given the same name
// is bound again.
#pragma once

#include "platform/d3d9/gl_access.h"
#include "platform/types.h"

#include <epoxy/gl.h>

#include <cstring>

// The raster states a draw needs, in GL terms.
struct TGLRasterState
{
    bool cull = false;
    GLenum cullFace = GL_BACK;
    bool depthTest = false;
    bool depthWrite = true;
    GLenum depthFunc = GL_LESS;
    bool blend = false;
    GLenum blendSource = GL_ONE;
    GLenum blendDest = GL_ZERO;
    GLenum blendEquation = GL_FUNC_ADD;
    float blendColor[4] = {};
    bool colorMask[4] = {true, true, true, true};
    bool stencil = false;
    GLenum stencilFunc = GL_ALWAYS;
    GLint stencilRef = 0;
    GLuint stencilMask = 0xFFFFFFFFu;
    GLuint stencilWriteMask = 0xFFFFFFFFu;
    GLenum stencilOps[3] = {GL_KEEP, GL_KEEP, GL_KEEP};
    GLenum polygonMode = GL_FILL;
    bool scissor = false;
    GLint scissorBox[4] = {};
    bool polygonOffset = false;
    float offsetFactor = 0.0f;
    float offsetUnits = 0.0f;
};

// A viewport with its depth range.
struct TGLViewport
{
    GLint x = 0;
    GLint y = 0;
    GLsizei width = 0;
    GLsizei height = 0;
    float minZ = 0.0f;
    float maxZ = 1.0f;
};

class CGLStateCache
{
public:
    void Invalidate();

    void UseProgram(GLuint program);
    void BindVertexArray(GLuint vertexArray);
    // GL_FRAMEBUFFER, both read and draw.
    void BindFramebuffer(GLuint framebuffer);
    // The read or draw framebuffer was bound on its own: the pair is no longer known.
    void FramebufferChanged() { mFramebufferKnown = false; }
    // GL_ARRAY_BUFFER or GL_ELEMENT_ARRAY_BUFFER (the latter belongs to the vertex array).
    void BindBuffer(GLenum binding, GLuint buffer);
    void ActiveUnit(u32 unit);
    // Makes the unit active and binds the texture to its target there.
    void BindTexture(u32 unit, GLenum target, GLuint texture);
    // Binds on whichever unit is active (unit 0 when that is not known): for uploads.
    void BindOnActiveUnit(GLenum target, GLuint texture);
    void SetViewport(const TGLViewport& viewport);
    void SetRaster(const TGLRasterState& raster);
    // For a clear or a blit: the raster states as they are, with the scissor on that box (off
    // for null) and the channels, depth or stencil bits asked for writable.
    void SetForWrites(const GLint* scissorBox, bool color, bool depth, bool stencil);

    void ForgetTexture(GLuint texture);
    void ForgetBuffer(GLuint buffer);
    void ForgetProgram(GLuint program);
    void ForgetFramebuffer(GLuint framebuffer);

private:
    static constexpr GLuint UNKNOWN = 0xFFFFFFFFu;
    // Index of a texture target in the per-unit bindings.
    static u32 TargetSlot(GLenum target) { return target == GL_TEXTURE_CUBE_MAP ? 1 : 0; }
    void SendRaster(const TGLRasterState& raster, bool all);

    GLuint mProgram = UNKNOWN;
    GLuint mVertexArray = UNKNOWN;
    GLuint mFramebuffer = UNKNOWN;
    bool mFramebufferKnown = false;
    GLuint mArrayBuffer = UNKNOWN;
    GLuint mElementBuffer = UNKNOWN;
    u32 mActiveUnit = UNKNOWN;
    GLuint mTextures[MAX_GL_PROGRAM_TEXTURES][2] = {};
    TGLViewport mViewport;
    bool mViewportKnown = false;
    TGLRasterState mRaster;
    bool mRasterKnown = false;
};

// The value last sent to one uniform of one program. A program keeps its uniforms whatever else
// is bound, so only a new program starts unknown.
template <u32 FLOATS> struct TGLUniformValue
{
    float value[FLOATS] = {};
    bool sent = false;

    // Whether the first `floats` of `now` differ from what was sent; they are kept as sent (the
    // caller sends them when this is true).
    bool Changed(const float* now, u32 floats = FLOATS)
    {
        if (sent && std::memcmp(value, now, floats * sizeof(float)) == 0)
        {
            return false;
        }
        std::memcpy(value, now, floats * sizeof(float));
        sent = true;
        return true;
    }
};
