// The GL adapter's mirror of its context's bindings and raster states.
#include "platform/d3d9/gl_state_cache.h"

#include <algorithm>
#include <cstring>

namespace
{
void Switch(GLenum cap, bool on)
{
    on ? glEnable(cap) : glDisable(cap);
}

// The parameters are references to arrays, so sizeof gives all 16 bytes and not the size of a
// pointer. Comparing bytes makes 0.0 and -0.0 differ, which costs one extra call at most, and lets
// a NaN equal itself, so it is not sent again each time.
bool Same(const float (&a)[4], const float (&b)[4])
{
    return std::memcmp(a, b, sizeof(a)) == 0;
}
} // namespace

// The framebuffer, viewport and raster entries go unknown through their flags; their old values
// stay in place and must not be used while the flag is false. The other entries take UNKNOWN,
// which differs from the names requested, so the next request is sent.
void CGLStateCache::Invalidate()
{
    mProgram = UNKNOWN;
    mVertexArray = UNKNOWN;
    mFramebufferKnown = false;
    mArrayBuffer = UNKNOWN;
    mElementBuffer = UNKNOWN;
    mActiveUnit = UNKNOWN;
    for (auto& unit : mTextures)
    {
        std::fill(std::begin(unit), std::end(unit), UNKNOWN);
    }
    mViewportKnown = false;
    mRasterKnown = false;
}

void CGLStateCache::UseProgram(GLuint program)
{
    if (mProgram != program)
    {
        glUseProgram(program);
        mProgram = program;
    }
}

void CGLStateCache::BindVertexArray(GLuint vertexArray)
{
    if (mVertexArray != vertexArray)
    {
        glBindVertexArray(vertexArray);
        mVertexArray = vertexArray;
        mElementBuffer = UNKNOWN; // each vertex array has its own
    }
}

void CGLStateCache::BindFramebuffer(GLuint framebuffer)
{
    if (!mFramebufferKnown || mFramebuffer != framebuffer)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        mFramebuffer = framebuffer;
        mFramebufferKnown = true;
    }
}

void CGLStateCache::BindBuffer(GLenum binding, GLuint buffer)
{
    // Any binding other than the element array is recorded as the array buffer, so only the two
    // targets may be passed. The element buffer is recorded for the current vertex array: bind the
    // vertex array first, since changing it drops this entry.
    GLuint& bound = binding == GL_ELEMENT_ARRAY_BUFFER ? mElementBuffer : mArrayBuffer;
    if (bound != buffer)
    {
        glBindBuffer(binding, buffer);
        bound = buffer;
    }
}

void CGLStateCache::ActiveUnit(u32 unit)
{
    if (mActiveUnit != unit)
    {
        glActiveTexture(GL_TEXTURE0 + unit);
        mActiveUnit = unit;
    }
}

void CGLStateCache::BindTexture(u32 unit, GLenum target, GLuint texture)
{
    // The unit indexes the table without a check, so it must be below MAX_GL_PROGRAM_TEXTURES. A
    // 2D and a cube texture can be bound to the same unit at once, hence one slot for each.
    GLuint& bound = mTextures[unit][TargetSlot(target)];
    if (bound != texture)
    {
        // glBindTexture acts on the active unit, so the unit has to be selected first, or the
        // texture would land on another unit than the one recorded.
        ActiveUnit(unit);
        glBindTexture(target, texture);
        bound = texture;
    }
}

void CGLStateCache::BindOnActiveUnit(GLenum target, GLuint texture)
{
    // UNKNOWN is the largest 32-bit value, so this one comparison also turns it away and keeps the
    // index inside the table.
    BindTexture(mActiveUnit < MAX_GL_PROGRAM_TEXTURES ? mActiveUnit : 0, target, texture);
}

void CGLStateCache::SetViewport(const TGLViewport& v)
{
    // The rectangle and the depth range are one entry: a change of minZ alone sends both calls
    // again.
    if (mViewportKnown && v.x == mViewport.x && v.y == mViewport.y && v.width == mViewport.width &&
        v.height == mViewport.height && v.minZ == mViewport.minZ && v.maxZ == mViewport.maxZ)
    {
        return;
    }
    glViewport(v.x, v.y, v.width, v.height);
    glDepthRange(v.minZ, v.maxZ);
    mViewport = v;
    mViewportKnown = true;
}

void CGLStateCache::SetRaster(const TGLRasterState& raster)
{
    // SendRaster compares with mRaster, so it must run before the new states are stored; the other
    // way round it would find no difference and send nothing.
    SendRaster(raster, !mRasterKnown);
    mRaster = raster;
    mRasterKnown = true;
}

// GL applies the write masks and the scissor to clears, so the masks left by the last draw have to
// be opened first. A mask not asked for keeps its value: with color true and depth false, a
// depthWrite of false stays false. The result is recorded like any other raster state, so the next
// SetRaster sees the opened masks as differences and puts its own back.
void CGLStateCache::SetForWrites(const GLint* scissorBox, bool color, bool depth, bool stencil)
{
    // With the raster unknown there is nothing to start from, so the struct's defaults are used,
    // and SetRaster then sends every group because mRasterKnown is still false.
    TGLRasterState writes = mRasterKnown ? mRaster : TGLRasterState{};
    writes.scissor = scissorBox != nullptr;
    if (scissorBox != nullptr)
    {
        std::copy(scissorBox, scissorBox + 4, writes.scissorBox);
    }
    if (color)
    {
        std::fill(std::begin(writes.colorMask), std::end(writes.colorMask), true);
    }
    writes.depthWrite = writes.depthWrite || depth;
    writes.stencilWriteMask = stencil ? 0xFFFFFFFFu : writes.stencilWriteMask;
    SetRaster(writes);
}

void CGLStateCache::SendRaster(const TGLRasterState& r, bool all)
{
    // This refers to what was last sent and holds stale values when the raster is unknown; in that
    // case all is true and the comparisons do not count.
    const TGLRasterState& was = mRaster;
    if (all || r.cull != was.cull)
    {
        Switch(GL_CULL_FACE, r.cull);
    }
    if (all || r.cullFace != was.cullFace)
    {
        glCullFace(r.cullFace);
    }
    if (all || r.depthTest != was.depthTest)
    {
        Switch(GL_DEPTH_TEST, r.depthTest);
    }
    if (all || r.depthWrite != was.depthWrite)
    {
        glDepthMask(r.depthWrite ? GL_TRUE : GL_FALSE);
    }
    if (all || r.depthFunc != was.depthFunc)
    {
        glDepthFunc(r.depthFunc);
    }
    if (all || r.blend != was.blend)
    {
        Switch(GL_BLEND, r.blend);
    }
    // States that share one GL call are compared together, since a change in either factor needs
    // both sent. The stencil function, reference and mask below work the same way.
    if (all || r.blendSource != was.blendSource || r.blendDest != was.blendDest)
    {
        glBlendFunc(r.blendSource, r.blendDest);
    }
    if (all || r.blendEquation != was.blendEquation)
    {
        glBlendEquation(r.blendEquation);
    }
    if (all || !Same(r.blendColor, was.blendColor))
    {
        glBlendColor(r.blendColor[0], r.blendColor[1], r.blendColor[2], r.blendColor[3]);
    }
    if (all || std::memcmp(r.colorMask, was.colorMask, sizeof(r.colorMask)) != 0)
    {
        glColorMask(r.colorMask[0], r.colorMask[1], r.colorMask[2], r.colorMask[3]);
    }
    if (all || r.stencil != was.stencil)
    {
        Switch(GL_STENCIL_TEST, r.stencil);
    }
    if (all || r.stencilFunc != was.stencilFunc || r.stencilRef != was.stencilRef ||
        r.stencilMask != was.stencilMask)
    {
        glStencilFunc(r.stencilFunc, r.stencilRef, r.stencilMask);
    }
    if (all || r.stencilWriteMask != was.stencilWriteMask)
    {
        glStencilMask(r.stencilWriteMask);
    }
    if (all || std::memcmp(r.stencilOps, was.stencilOps, sizeof(r.stencilOps)) != 0)
    {
        glStencilOp(r.stencilOps[0], r.stencilOps[1], r.stencilOps[2]);
    }
    if (all || r.polygonMode != was.polygonMode)
    {
        glPolygonMode(GL_FRONT_AND_BACK, r.polygonMode);
    }
    if (all || r.scissor != was.scissor)
    {
        Switch(GL_SCISSOR_TEST, r.scissor);
    }
    // A box or an offset is only sent while its test is on, so it is sent again when the test
    // comes back on.
    if (r.scissor && (all || !was.scissor ||
                      std::memcmp(r.scissorBox, was.scissorBox, sizeof(r.scissorBox)) != 0))
    {
        glScissor(r.scissorBox[0], r.scissorBox[1], r.scissorBox[2], r.scissorBox[3]);
    }
    if (all || r.polygonOffset != was.polygonOffset)
    {
        Switch(GL_POLYGON_OFFSET_FILL, r.polygonOffset);
    }
    // For example, a factor changed from 1 to 2 while the offset is off sends nothing, yet it is
    // stored in mRaster. When the offset comes on, the factors compare equal, and only the test of
    // was.polygonOffset gets the 2 sent.
    if (r.polygonOffset && (all || !was.polygonOffset || r.offsetFactor != was.offsetFactor ||
                            r.offsetUnits != was.offsetUnits))
    {
        glPolygonOffset(r.offsetFactor, r.offsetUnits);
    }
}

void CGLStateCache::ForgetTexture(GLuint texture)
{
    for (auto& unit : mTextures)
    {
        for (GLuint& bound : unit)
        {
            // GL rebinds 0 wherever a deleted texture was bound in the current context, so 0 is
            // the known value here. Keeping the old name would make a new texture that is given
            // this name look bound already.
            bound = bound == texture ? 0 : bound;
        }
    }
}

void CGLStateCache::ForgetBuffer(GLuint buffer)
{
    mArrayBuffer = mArrayBuffer == buffer ? 0 : mArrayBuffer;
    // Only the current vertex array's element binding is recorded, and that is also the one GL
    // resets when the buffer is deleted.
    mElementBuffer = mElementBuffer == buffer ? 0 : mElementBuffer;
}

void CGLStateCache::ForgetProgram(GLuint program)
{
    // GL keeps a deleted program in use until another is used; a new program of that name
    // must be used again all the same.
    mProgram = mProgram == program ? UNKNOWN : mProgram;
}

void CGLStateCache::ForgetFramebuffer(GLuint framebuffer)
{
    if (mFramebufferKnown && mFramebuffer == framebuffer)
    {
        // Deleting the bound framebuffer returns the context to framebuffer 0, so the entry stays
        // known.
        mFramebuffer = 0;
    }
}
