// The GL adapter's draws: the vertex layout, the raster states and the samplers, each sent only
// when it differs from what the context was last given, then the draw itself (the uniforms are
// in gl_device_uniforms.cpp).
#include "platform/d3d9/gl_device.h"

#include <algorithm>
#include <cstring>

namespace
{
// Turns the current Direct3D 9 state into GL calls and issues one draw at a time. AdapterDraw sets
// the order: context, caller's program choice, vertex array and target, user vertices, layout,
// raster state, program with its samplers and uniforms, then Issue. BindVertexLayout also records
// in the TVertexOffer what the vertices carry, and ApplySamplers records each stage's texture
// kind; the fixed-function key is made from both, so they must run before the program is looked
// up. The layout and the samplers are compared with copies kept in mLayout and mSamplerCache, so a
// GL call that changes either behind those copies leaves later draws with wrong state.
constexpr double DEPTH_BIAS_UNITS = 16777216.0;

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
    // D3DPT_TRIANGLELIST lands here, together with any value outside the enumeration.
    default:
        return GL_TRIANGLES;
    }
}

GLenum CompareFunc(DWORD func)
{
    // Both APIs number the eight functions in the same order, Direct3D from 1 and GL from
    // GL_NEVER, so an offset replaces a table: D3DCMP_LESSEQUAL is 4 and gives GL_NEVER + 3, which
    // is GL_LEQUAL. Zero or an unknown value passes everything.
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
    // The two BOTH modes set source and destination at once. This gives the source half;
    // ApplyRasterState overrides the destination.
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
    // D3DBLEND_ONE and unknown values.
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
    // The names cross over between the APIs: GL_INCR and GL_DECR clamp at the ends, as Direct3D's
    // SAT operations do, while Direct3D's plain INCR and DECR wrap and need GL's WRAP forms.
    // Matching by name would swap the two behaviours.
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
    // D3DSTENCILOP_KEEP and unknown values.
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

// GL folds the minification and mipmap filters into one enumerant, so the two Direct3D states are
// combined here. Point minification with linear mipmapping gives GL_NEAREST_MIPMAP_LINEAR; with no
// mip filter the result is a plain filter that reads the base level alone. Anisotropic
// minification counts as linear.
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
    // A component count from 1 to 4, or the enumerant GL_BGRA, which GL takes in place of 4 for
    // colours and accepts only with normalized set. Code that does arithmetic on the size must
    // handle that case.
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
    // A D3DCOLOR lies in memory as blue, green, red, alpha; GL_BGRA makes the shader receive it as
    // red, green, blue, alpha.
    case D3DDECLTYPE_D3DCOLOR:
        return {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE};
    // Not normalized, so the shader receives whole numbers from 0.0 to 255.0, as blend indices
    // need.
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
    // GL accepts the packed 2_10_10_10 types only with a size of 4 or GL_BGRA, so these
    // three-component Direct3D types are declared with four.
    case D3DDECLTYPE_UDEC3:
        return {4, GL_UNSIGNED_INT_2_10_10_10_REV, GL_FALSE};
    case D3DDECLTYPE_DEC3N:
        return {4, GL_INT_2_10_10_10_REV, GL_TRUE};
    case D3DDECLTYPE_FLOAT16_2:
        return {2, GL_HALF_FLOAT, GL_FALSE};
    case D3DDECLTYPE_FLOAT16_4:
        return {4, GL_HALF_FLOAT, GL_FALSE};
    // D3DDECLTYPE_FLOAT4 and unknown types.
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
    // From here on the usage index is not checked, so every index of a usage shares one location.
    // A declaration with TANGENT0 and then TANGENT1 ends up with the second, because TLayout::Add
    // replaces by location.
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

// One attribute of a vertex layout, before its stream is known.
struct TLayoutElement
{
    GLuint location;
    TGLElement element;
    u32 stream;
    u32 offset;
};

// The attributes of the current FVF or declaration, one per location (a later element of a
// location replaces an earlier one).
struct TLayout
{
    // One slot per location is enough because Add keeps no location twice; this relies on every
    // location being below GL_ATTRIBUTE_COUNT.
    TLayoutElement elements[GL_ATTRIBUTE_COUNT];
    u32 count = 0;

    void Add(GLuint location, TGLElement element, u32 stream, u32 offset)
    {
        for (u32 i = 0; i < count; ++i)
        {
            if (elements[i].location == location)
            {
                // The replacement takes the old slot, so the order of the other elements and the
                // count stay as they were.
                elements[i] = {location, element, stream, offset};
                return;
            }
        }
        elements[count++] = {location, element, stream, offset};
    }
};

// The elements of an FVF vertex, all in stream 0.
void FvfLayout(DWORD fvf, TLayout* layout, TVertexOffer* offer)
{
    // The running byte offset of the next field. An FVF vertex has a fixed field order (position,
    // blend weights, normal, point size, diffuse, specular, texture coordinates), so the tests
    // below must keep that order. Position, normal and one two-float set, for example, give
    // offsets 0, 12 and 24 in a 32-byte vertex.
    u32 offset = 0;
    const DWORD position = fvf & D3DFVF_POSITION_MASK;
    offer->pretransformed = position == D3DFVF_XYZRHW;
    if (position == D3DFVF_XYZRHW || position == D3DFVF_XYZW)
    {
        layout->Add(GL_ATTRIBUTE_POSITION, {4, GL_FLOAT, GL_FALSE}, 0, 0);
        offset = 16;
    }
    else
    {
        layout->Add(GL_ATTRIBUTE_POSITION, {3, GL_FLOAT, GL_FALSE}, 0, 0);
        offset = 12;
        if (position >= D3DFVF_XYZB1 && position <= D3DFVF_XYZB5)
        {
            // The blend codes go up in steps of 2 from D3DFVF_XYZRHW (4), with one more 4-byte
            // value at each step: D3DFVF_XYZB1 is 6 and adds 4 bytes, D3DFVF_XYZB5 is 14 and adds
            // 20. The weights get no attribute, but their bytes must be skipped or every later
            // field would be read from the wrong place.
            offset += 4 * ((position - D3DFVF_XYZRHW) / 2);
        }
    }
    if ((fvf & D3DFVF_NORMAL) != 0)
    {
        layout->Add(GL_ATTRIBUTE_NORMAL, {3, GL_FLOAT, GL_FALSE}, 0, offset);
        offset += 12;
        offer->normal = true;
    }
    // The point size gets no attribute either, yet it still takes up its 4 bytes.
    offset += (fvf & D3DFVF_PSIZE) != 0 ? 4 : 0;
    if ((fvf & D3DFVF_DIFFUSE) != 0)
    {
        layout->Add(GL_ATTRIBUTE_COLOR0, {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE}, 0, offset);
        offset += 4;
        offer->diffuse = true;
    }
    if ((fvf & D3DFVF_SPECULAR) != 0)
    {
        layout->Add(GL_ATTRIBUTE_COLOR1, {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE}, 0, offset);
        offset += 4;
        offer->specular = true;
    }
    // The FVF's count field can hold more sets than there are locations; the clamp keeps both the
    // location and the texcoordSizes index in range.
    const u32 sets =
        std::min<u32>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT, MAX_TEXCOORD_SETS);
    for (u32 set = 0; set < sets; ++set)
    {
        // Each set has a 2-bit size code from bit 16 upwards, and the codes are not in size order:
        // 0 means two floats, 1 three, 2 four and 3 one. An FVF without size bits therefore has
        // two floats in each set. For set 1 the code is in bits 18 and 19.
        static const GLint FLOATS_BY_CODE[4] = {2, 3, 4, 1};
        const GLint floats = FLOATS_BY_CODE[(fvf >> (16 + 2 * set)) & 3];
        layout->Add(GL_ATTRIBUTE_TEXCOORD0 + set, {floats, GL_FLOAT, GL_FALSE}, 0, offset);
        offer->texcoordSizes[set] = u8(floats);
        offset += 4 * u32(floats);
    }
}

// Walks the declaration's elements, skips the usages without a location and notes in the offer
// what the rest supply. The flags are ORed in, so the offer must arrive cleared.
void DeclarationLayout(const CVertexDeclaration& declaration, TLayout* layout, TVertexOffer* offer)
{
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
        const TGLElement gl = DeclElement(element.Type);
        if (location >= int(GL_ATTRIBUTE_TEXCOORD0) &&
            location < int(GL_ATTRIBUTE_TEXCOORD0 + MAX_TEXCOORD_SETS))
        {
            // A colour's size is GL_BGRA: four components.
            offer->texcoordSizes[location - GL_ATTRIBUTE_TEXCOORD0] =
                u8(gl.size >= 1 && gl.size <= 4 ? gl.size : 4);
        }
        layout->Add(GLuint(location), gl, element.Stream, element.Offset);
    }
}

// The lowest and highest index values of a draw's indices.
struct TIndexRange
{
    GLuint low;
    GLuint high;
};

// Reads the first index before the loop, so the count must be at least 1 and the memory must hold
// that many indices.
template <class Index> TIndexRange RangeOf(const void* indices, GLsizei count)
{
    const Index* index = static_cast<const Index*>(indices);
    Index low = index[0];
    Index high = index[0];
    for (GLsizei i = 1; i < count; ++i)
    {
        low = std::min(low, index[i]);
        high = std::max(high, index[i]);
    }
    return TIndexRange{GLuint(low), GLuint(high)};
}

// The values are taken as stored, before any base vertex is added, which is what GL's range draws
// expect for their low and high bounds.
TIndexRange IndexRange(const void* indices, GLsizei count, bool wide)
{
    return wide ? RangeOf<u32>(indices, count) : RangeOf<u16>(indices, count);
}

// Decides whether BindVertexLayout may skip the resend, so a field added to TGLAttribute must be
// compared here too, or a change in it alone would not reach GL.
bool SameAttribute(const TGLAttribute& a, const TGLAttribute& b)
{
    return a.location == b.location && a.size == b.size && a.type == b.type &&
           a.normalized == b.normalized && a.buffer == b.buffer && a.stride == b.stride &&
           a.offset == b.offset;
}
} // namespace

// ---- The vertex layout ----

void CGLDevice::BindVertexLayout(const TDrawCall& draw, TVertexOffer* offer)
{
    const TDeviceState& state = State();
    TLayout layout;
    // A declaration takes precedence; the FVF is read only when none is set.
    if (state.declaration != nullptr)
    {
        DeclarationLayout(*state.declaration, &layout, offer);
    }
    else
    {
        FvfLayout(state.fvf, &layout, offer);
    }
    TGLAttribute attributes[GL_ATTRIBUTE_COUNT];
    u32 count = 0;
    for (u32 i = 0; i < layout.count; ++i)
    {
        const TLayoutElement& element = layout.elements[i];
        // Writes to the slot at count, which moves on only at the end of the loop. An element
        // dropped by the continue below leaves its slot to be overwritten by the next, so the
        // array stays dense.
        TGLAttribute& attribute = attributes[count];
        attribute.location = element.location;
        attribute.size = element.element.size;
        attribute.type = element.element.type;
        attribute.normalized = element.element.normalized;
        // The values for a draw from user memory: every element reads the streaming buffer that
        // AdapterDraw filled, whatever stream it names, with the stride of the draw call.
        attribute.buffer = mStreamVertices;
        attribute.stride = GLsizei(draw.userStride);
        attribute.offset = element.offset;
        if (draw.userVertices == nullptr)
        {
            const TStreamBinding& stream = state.streams[element.stream];
            // An element whose stream has no buffer is left out, and its location then reads the
            // constant default.
            if (stream.buffer == nullptr)
            {
                continue;
            }
            uintptr_t base = 0;
            attribute.buffer =
                BufferName(stream.buffer, &stream.buffer->mStorage, GL_ARRAY_BUFFER, &base);
            attribute.stride = GLsizei(stream.stride);
            // Three offsets add up: where the buffer's data begins inside the GL buffer, the
            // stream's own offset and the element's place in the vertex. A base of 4096, a stream
            // offset of 64 and an element at 12 give 4172.
            attribute.offset += base + stream.offset;
        }
        ++count;
    }
    // The count is compared first so that the loop reads no cached entries beyond those last sent.
    // User draws can match too: GL remembers the buffer's name and offset, so new contents in
    // mStreamVertices need no new pointers.
    bool same = mLayout.known && count == mLayout.count;
    for (u32 i = 0; same && i < count; ++i)
    {
        same = SameAttribute(attributes[i], mLayout.attributes[i]);
    }
    if (!same)
    {
        SendLayout(attributes, count);
    }
}

void CGLDevice::SendLayout(const TGLAttribute* attributes, u32 count)
{
    u32 enabled = 0;
    for (u32 i = 0; i < count; ++i)
    {
        const TGLAttribute& attribute = attributes[i];
        // glVertexAttribPointer records whichever buffer is bound to GL_ARRAY_BUFFER at the time
        // of the call, so the bind has to come before it for each attribute.
        mGL.BindBuffer(GL_ARRAY_BUFFER, attribute.buffer);
        glVertexAttribPointer(attribute.location, attribute.size, attribute.type,
                              attribute.normalized, attribute.stride,
                              reinterpret_cast<const void*>(attribute.offset));
        enabled |= 1u << attribute.location;
        mLayout.attributes[i] = attribute;
    }
    // A location the layout lacks reads its constant default (set with the context).
    const u32 was = mLayout.known ? mLayout.enabled : ~enabled & ((1u << GL_ATTRIBUTE_COUNT) - 1);
    // Only the arrays that differ are switched. If 0 and 1 were on and the layout now uses 0 and
    // 3, location 1 is disabled, 3 enabled and 0 left alone. While the earlier state is unknown,
    // "was" holds every location the layout lacks, so all of those are disabled and all the used
    // ones enabled.
    for (GLuint location = 0; location < GL_ATTRIBUTE_COUNT; ++location)
    {
        const u32 bit = 1u << location;
        if ((enabled & bit) != 0 && ((was & bit) == 0 || !mLayout.known))
        {
            glEnableVertexAttribArray(location);
        }
        else if ((enabled & bit) == 0 && (was & bit) != 0)
        {
            glDisableVertexAttribArray(location);
        }
    }
    mLayout.count = count;
    mLayout.enabled = enabled;
    mLayout.known = true;
}

// ---- Render states ----

// Direct3D draws only inside the viewport; the GL viewport is larger with a guard band, so the
// scissor takes the Direct3D viewport, and the scissor rectangle within it when that test is on.
void CGLDevice::SetDrawScissor(TGLRasterState& r) const
{
    const TDeviceState& state = State();
    const D3DVIEWPORT9& v = state.viewport;
    const bool scissor = state.renderStates[D3DRS_SCISSORTESTENABLE] != 0;
    LONG left = state.scissor.left;
    LONG top = state.scissor.top;
    LONG right = state.scissor.right;
    LONG bottom = state.scissor.bottom;
    r.scissor = scissor;
    // Read without a null test, so render target 0 must be set before a draw gets here.
    const CSurface* target = state.renderTargets[0];
    const bool whole =
        v.X == 0 && v.Y == 0 && v.Width >= target->mWidth && v.Height >= target->mHeight;
    // With a guard factor of 1 the viewport is not enlarged and the scissor state stands as it is.
    // A viewport covering the whole target needs no extra clip either, since nothing can land
    // beyond the target's edges.
    if (GuardFactor(v) > 1 && (scissor || !whole))
    {
        const LONG viewRight = LONG(v.X + v.Width);
        const LONG viewBottom = LONG(v.Y + v.Height);
        // With the test on, the box is the overlap of the two rectangles: a viewport from 100 to
        // 300 and a scissor from 50 to 250 give 100 to 250, a width of 150. With it off, the
        // viewport alone is used.
        left = scissor ? std::max(left, LONG(v.X)) : LONG(v.X);
        top = scissor ? std::max(top, LONG(v.Y)) : LONG(v.Y);
        right = scissor ? std::min(right, viewRight) : viewRight;
        bottom = scissor ? std::min(bottom, viewBottom) : viewBottom;
        r.scissor = true;
    }
    r.scissorBox[0] = left;
    r.scissorBox[1] = top;
    // Rectangles that do not overlap give a negative size, which glScissor rejects with an error,
    // leaving the old box in force. Clamped to 0, the box lets no pixel through, as it should.
    r.scissorBox[2] = std::max(right - left, LONG(0));
    r.scissorBox[3] = std::max(bottom - top, LONG(0));
}

// Builds the complete raster state afresh from the render states and hands it to mGL.SetRaster as
// one value, so no field may depend on an earlier draw.
void CGLDevice::ApplyRasterState()
{
    const DWORD* rs = State().renderStates;
    TGLRasterState r;
    const DWORD cull = rs[D3DRS_CULLMODE];
    r.cull = cull != D3DCULL_NONE;
    // Targets keep Direct3D's rows, which turns Direct3D's clockwise into GL's counter-clockwise.
    r.cullFace = cull == D3DCULL_CW ? GL_FRONT : GL_BACK;
    // The depth test also needs a depth surface. GL writes no depth while its test is off, so
    // depthWrite has no effect in that case.
    r.depthTest = rs[D3DRS_ZENABLE] != D3DZB_FALSE && State().depthStencil != nullptr;
    r.depthWrite = rs[D3DRS_ZWRITEENABLE] != 0;
    r.depthFunc = CompareFunc(rs[D3DRS_ZFUNC]);
    r.blend = rs[D3DRS_ALPHABLENDENABLE] != 0;
    r.blendSource = BlendFactor(rs[D3DRS_SRCBLEND]);
    r.blendDest = BlendFactor(rs[D3DRS_DESTBLEND]);
    // For the two BOTH modes Direct3D ignores the destination state, so the factor set just above
    // is replaced by the counterpart of the source's.
    if (rs[D3DRS_SRCBLEND] == D3DBLEND_BOTHSRCALPHA)
    {
        r.blendDest = GL_ONE_MINUS_SRC_ALPHA;
    }
    else if (rs[D3DRS_SRCBLEND] == D3DBLEND_BOTHINVSRCALPHA)
    {
        r.blendDest = GL_SRC_ALPHA;
    }
    r.blendEquation = BlendEquation(rs[D3DRS_BLENDOP]);
    D3DColorToFloats(rs[D3DRS_BLENDFACTOR], r.blendColor);
    // Bits 0 to 3 stand for red, green, blue and alpha, in the order glColorMask takes them. A
    // mask of 7 writes the colour and leaves the target's alpha alone.
    const DWORD mask = rs[D3DRS_COLORWRITEENABLE];
    for (u32 channel = 0; channel < 4; ++channel)
    {
        r.colorMask[channel] = (mask & (1u << channel)) != 0;
    }
    r.stencil = rs[D3DRS_STENCILENABLE] != 0;
    r.stencilFunc = CompareFunc(rs[D3DRS_STENCILFUNC]);
    r.stencilRef = GLint(rs[D3DRS_STENCILREF]);
    r.stencilMask = rs[D3DRS_STENCILMASK];
    r.stencilWriteMask = rs[D3DRS_STENCILWRITEMASK];
    // In the order of glStencilOp's arguments: stencil fails, depth fails, both pass.
    r.stencilOps[0] = StencilOp(rs[D3DRS_STENCILFAIL]);
    r.stencilOps[1] = StencilOp(rs[D3DRS_STENCILZFAIL]);
    r.stencilOps[2] = StencilOp(rs[D3DRS_STENCILPASS]);
    r.polygonMode = rs[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE
                    : rs[D3DRS_FILLMODE] == D3DFILL_POINT   ? GL_POINT
                                                            : GL_FILL;
    SetDrawScissor(r);
    // Direct3D passes float render states as the bits of a DWORD; a numeric cast would turn 1.0f
    // into 1065353216.
    const float bias = FloatFromBits(rs[D3DRS_DEPTHBIAS]);
    const float slope = FloatFromBits(rs[D3DRS_SLOPESCALEDEPTHBIAS]);
    r.polygonOffset = bias != 0.0f || slope != 0.0f;
    r.offsetFactor = slope;
    // Direct3D's bias is an amount of depth, while GL's units count the smallest steps of the
    // depth buffer. The factor is 2 to the 24th, the steps of a 24-bit buffer, so a bias of 0.0001
    // becomes about 1678 units.
    r.offsetUnits = float(double(bias) * DEPTH_BIAS_UNITS);
    mGL.SetRaster(r);
}

// ---- Samplers ----

void CGLDevice::ApplySamplers(u32 (&kinds)[MAX_TEXTURE_STAGES])
{
    const TDeviceState& state = State();
    for (u32 stage = 0; stage < MAX_TEXTURE_STAGES; ++stage)
    {
        // The kind goes into the fixed-function key: 0 for a stage without a texture, 1 for an
        // ordinary one and 2 for a cube map. It is written before the continue so that the
        // caller's uninitialized array is filled for every stage.
        kinds[stage] = 0;
        IDirect3DBaseTexture9* texture = state.textures[stage];
        if (texture == nullptr || state.stageStates[stage][D3DTSS_COLOROP] == D3DTOP_DISABLE)
        {
            continue;
        }
        GLenum target = GL_TEXTURE_2D;
        BindTextureUnit(stage, texture, &target);
        kinds[stage] = target == GL_TEXTURE_CUBE_MAP ? 2 : 1;
        ConfigureSampler(stage, state.samplerStates[stage]);
    }
}

// Brings one unit's sampler object in line with a full set of Direct3D sampler states. Both draw
// paths come through here and share the cache, so switching between them costs only the states
// that really differ.
void CGLDevice::ConfigureSampler(u32 unit, const DWORD* ss)
{
    static_assert(GL_SAMPLER_STATE_COUNT == MAX_SAMPLER_STATES, "one numbering of the states");
    if (mSamplerCacheValid[unit] &&
        std::memcmp(mSamplerCache[unit], ss, sizeof(mSamplerCache[unit])) == 0)
    {
        return;
    }
    // Without a valid cache entry the pointer is null, and changed() then reports every state, so
    // the first call sends them all.
    const DWORD* was = mSamplerCacheValid[unit] ? mSamplerCache[unit] : nullptr;
    auto changed = [&](D3DSAMPLERSTATETYPE type)
    { return was == nullptr || was[type] != ss[type]; };
    const GLuint sampler = mSamplers[unit];
    if (changed(D3DSAMP_MAGFILTER))
    {
        glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER,
                            ss[D3DSAMP_MAGFILTER] == D3DTEXF_POINT ? GL_NEAREST : GL_LINEAR);
    }
    // One GL parameter holds both filters, so a change to either sends the pair again.
    if (changed(D3DSAMP_MINFILTER) || changed(D3DSAMP_MIPFILTER))
    {
        glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER,
                            MinFilter(ss[D3DSAMP_MINFILTER], ss[D3DSAMP_MIPFILTER]));
    }
    if (changed(D3DSAMP_ADDRESSU))
    {
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, AddressMode(ss[D3DSAMP_ADDRESSU]));
    }
    if (changed(D3DSAMP_ADDRESSV))
    {
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, AddressMode(ss[D3DSAMP_ADDRESSV]));
    }
    if (changed(D3DSAMP_ADDRESSW))
    {
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, AddressMode(ss[D3DSAMP_ADDRESSW]));
    }
    if (changed(D3DSAMP_MIPMAPLODBIAS))
    {
        glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, FloatFromBits(ss[D3DSAMP_MIPMAPLODBIAS]));
    }
    if (changed(D3DSAMP_BORDERCOLOR))
    {
        float border[4];
        D3DColorToFloats(ss[D3DSAMP_BORDERCOLOR], border);
        glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
    }
    // Copies the whole array, including states that have no GL call above; otherwise a change in
    // one of those would make the comparison at the top fail on every later draw.
    std::memcpy(mSamplerCache[unit], ss, sizeof(mSamplerCache[unit]));
    mSamplerCacheValid[unit] = true;
}

// Sets the samplers of the caller's program by laying its overrides over the device's own states.
void CGLDevice::ApplyProgramSamplers(const TGLProgramDraw& draw)
{
    for (u32 i = 0; i < draw.samplerCount; ++i)
    {
        const TGLProgramSampler& sampler = draw.samplers[i];
        // Tested before the unit is used as an index.
        if (sampler.unit >= MAX_GL_PROGRAM_TEXTURES)
        {
            continue;
        }
        DWORD states[MAX_SAMPLER_STATES];
        const DWORD* own = State().samplerStates[sampler.unit];
        for (u32 type = 0; type < MAX_SAMPLER_STATES; ++type)
        {
            // Each mask bit is numbered by its D3DSAMP_ value. A mask of 32 has only bit 5 set, so
            // the magnification filter comes from the caller and everything else from the device.
            states[type] = (sampler.mask & (1u << type)) != 0 ? sampler.values[type] : own[type];
        }
        ConfigureSampler(sampler.unit, states);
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
    // Asked before anything is bound: the caller may build the program now.
    GLuint callerProgram = mProgramDraw.program;
    // The callback may choose a program to suit the alpha test function; if it returns 0, the
    // program already set is kept.
    if (callerProgram != 0 && mProgramDraw.programFor != nullptr)
    {
        const GLuint chosen =
            mProgramDraw.programFor(mProgramDraw.user, D3DAlphaTestFunction(State().renderStates));
        callerProgram = chosen != 0 ? chosen : callerProgram;
    }
    // Attribute pointers and the index buffer binding are stored in the vertex array object, so it
    // must be bound before BindVertexLayout and Issue.
    mGL.BindVertexArray(mVertexArray);
    BindTarget();
    if (draw.userVertices != nullptr)
    {
        // Index values are not rebased, so an indexed draw uploads from the first vertex on: a
        // minimum index of 10 with 20 vertices uploads 30, of which the first 10 go unused.
        const UINT vertices = draw.indexed ? draw.minVertexIndex + draw.numVertices
                                           : VerticesForPrimitives(draw.type, draw.primitiveCount);
        mGL.BindBuffer(GL_ARRAY_BUFFER, mStreamVertices);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices) * draw.userStride, draw.userVertices,
                     GL_STREAM_DRAW);
    }
    TVertexOffer offer;
    BindVertexLayout(draw, &offer);
    ApplyRasterState();
    if (callerProgram != 0)
    {
        // glUniform calls act on the program in use, so this comes before the uniforms and before
        // the prepare callback.
        mGL.UseProgram(callerProgram);
        SetProgramStateUniforms(callerProgram);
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
        TFixedFunctionProgram* program =
            mPrograms.Get(MakeFixedFunctionKey(State(), offer, kinds), &mGL);
        // Without a program the draw is dropped before Issue, and it is not counted as drawn on
        // the target.
        if (program == nullptr)
        {
            return;
        }
        mGL.UseProgram(program->program);
        SetFixedFunctionUniforms(program);
    }
    Issue(draw);
    MarkTargetDrawn();
    FlushLongRun(draw.primitiveCount);
}

void CGLDevice::FlushLongRun(UINT primitives)
{
    if (mRunFramebuffer != mTarget.framebuffer)
    {
        // Changing targets hands the last one's draws on.
        mRunFramebuffer = mTarget.framebuffer;
        mRunPrimitives = 0;
    }
    mRunPrimitives += primitives;
    // The count restarts from 0, not from the excess: if the limit were 1000, draws of 600 and 500
    // would flush at the second and leave nothing over.
    if (mRunPrimitives >= GL_FLUSH_PRIMITIVES)
    {
        glFlush();
        mRunPrimitives = 0;
        ++mCounters.flushes;
        // The flush has already passed the work on, so the hand-over interval starts anew.
        mHandOverTicks = SDL_GetPerformanceCounter();
        return;
    }
    HandOverWhenDue();
}

// Mesa's glthread hands its batch on to its thread whenever a program is deleted (it tracks
// program changes by batch); GL ignores the deletion of program 0, so the call hands the batch
// on and does nothing else, and on a driver without such a thread it does nothing at all.
void CGLDevice::HandOverWhenDue()
{
    const u64 now = SDL_GetPerformanceCounter();
    // Both values are in performance counter ticks. With an interval of 500 and the last hand-over
    // at 1000, a call at 1400 returns and one at 1500 goes on.
    if (now - mHandOverTicks < mHandOverInterval)
    {
        return;
    }
    glDeleteProgram(0);
    mHandOverTicks = now;
    ++mCounters.handOvers;
}

void CGLDevice::Issue(const TDrawCall& draw)
{
    const GLenum mode = PrimitiveMode(draw.type);
    const GLsizei count = GLsizei(VerticesForPrimitives(draw.type, draw.primitiveCount));
    if (!draw.indexed)
    {
        // User vertices were uploaded from their first one, so the draw starts at 0; startVertex
        // applies to bound streams.
        glDrawArrays(mode, GLint(draw.userVertices != nullptr ? 0 : draw.startVertex), count);
        return;
    }
    // Every indexed draw tells the driver the range of its index values: Mesa's vertex stage
    // then fetches and shades that range at once instead of looking each index up in a cache.
    if (draw.userIndices != nullptr)
    {
        const bool wide = draw.userIndexFormat == D3DFMT_INDEX32;
        mGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, mStreamIndices);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(count) * (wide ? 4 : 2), draw.userIndices,
                     GL_STREAM_DRAW);
        const TIndexRange range = IndexRange(draw.userIndices, count, wide);
        // The null pointer is a byte offset of 0 into the bound mStreamIndices, where the upload
        // just placed the indices.
        glDrawRangeElements(mode, range.low, range.high, count,
                            wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, nullptr);
        return;
    }
    // Dereferenced without a test, so an indexed draw without user indices needs an index buffer
    // set.
    CIndexBuffer* indices = State().indices;
    uintptr_t base = 0;
    mGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER,
                   BufferName(indices, &indices->mStorage, GL_ELEMENT_ARRAY_BUFFER, &base));
    const bool wide = indices->mFormat == D3DFMT_INDEX32;
    const size_t size = wide ? 4 : 2;
    // Kept apart from base because it also indexes the buffer's memory copy, which the GL offset
    // does not apply to. A start index of 30 is byte 60 with 16-bit indices and 120 with 32-bit
    // ones.
    const size_t first = size_t(draw.startIndex) * size;
    const uintptr_t offset = base + first;
    const GLenum type = wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    const auto& memory = indices->mStorage.memory;
    // Finding the range means reading the indices from memory, so the draw must lie wholly inside
    // it. Six 16-bit indices from byte 60 need 72 bytes; with fewer, the scan is skipped and the
    // draw goes out without a range.
    if (count <= 0 || first + size_t(count) * size > memory.size())
    {
        // Past the buffer's end: the driver checks the draw as it stands.
        glDrawElementsBaseVertex(mode, count, type, reinterpret_cast<const void*>(offset),
                                 draw.baseVertexIndex);
        return;
    }
    const TIndexRange range = IndexRange(memory.data() + first, count, wide);
    glDrawRangeElementsBaseVertex(mode, range.low, range.high, count, type,
                                  reinterpret_cast<const void*>(offset), draw.baseVertexIndex);
}
