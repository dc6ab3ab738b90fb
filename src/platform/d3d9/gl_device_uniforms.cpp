// The GL adapter's uniforms: those every program of the device reads (clip adjustment, fog,
// alpha test) and the fixed-function programs' own, each sent only when it differs from what
// that program was last given.
#include "platform/d3d9/gl_device.h"

#include <cmath>
#include <cstring>

namespace
{
// Row-vector product: a applied first.
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b)
{
    // Computes shader inputs from the Direct3D state and sends them to the program of the current
    // draw. A caller's program goes through SetProgramStateUniforms, which looks its uniforms up
    // by name once and keeps the locations in mProgramUniforms; the device's own programs go
    // through SetFixedFunctionUniforms, which finds locations and last sent values in the
    // TFixedFunctionProgram and calls SetLightUniforms on the way. Both act on the program in use,
    // so it has to be bound first. A negative location means the program has no such uniform, and
    // the value is then neither compared nor sent.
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
    // The cofactors of the first row, which also give the determinant.
    const float ca = e * i - f * h, cb = f * g - d * i, cc = d * h - e * g;
    const float det = a * ca + b * cb + c * cc;
    // A matrix that cannot be inverted gives all zeros instead of infinities. For a scale of 2
    // along x alone, the determinant is 2 and the first entry 1 * 0.5 = 0.5, so normals shrink
    // where the surface is stretched and stay perpendicular to it.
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

// The "uD3DAlphaTest" of the render states: the compare function (0 while the test is off; an
// unknown one fails no pixel) and the 8-bit reference.
void AlphaTestUniform(const DWORD* rs, float* uniform)
{
    uniform[0] = float(D3DAlphaTestFunction(rs));
    // Sent on the 0 to 255 scale, not divided by 255.
    uniform[1] = float(rs[D3DRS_ALPHAREF] & 0xFF);
}
} // namespace

// ---- Uniforms ----

void CGLDevice::SetProgramStateUniforms(GLuint program)
{
    // The key is GL's program name, which GL may hand out again after a deletion; an entry that
    // outlived its program would supply the wrong locations and sent values.
    auto found = mProgramUniforms.find(program);
    if (found == mProgramUniforms.end())
    {
        TProgramUniforms made;
        made.clipAdjust = glGetUniformLocation(program, "uClipAdjust");
        made.fog = glGetUniformLocation(program, "uD3DFog");
        made.fogColor = glGetUniformLocation(program, "uD3DFogColor");
        made.alphaTest = glGetUniformLocation(program, "uD3DAlphaTest");
        found = mProgramUniforms.emplace(program, made).first;
    }
    TProgramUniforms& at = found->second;
    const TDeviceState& state = State();
    const DWORD* rs = state.renderStates;
    const D3DVIEWPORT9& v = state.viewport;
    // Clip space is 2 units wide, so one over the width is half a pixel: 0.00125 for 800 pixels,
    // where a whole pixel is 0.0025. The third value is 1 when the viewport has no guard band.
    // Width and height must not be 0.
    const float clip[4] = {1.0f / float(v.Width), 1.0f / float(v.Height),
                           1.0f / float(GuardFactor(v)), 0.0f};
    // Nothing here stores the value after sending it, so Changed must remember it itself, and a
    // true result has to be followed by the send. The location is tested first so that no unsent
    // value is remembered.
    if (at.clipAdjust >= 0 && at.sentClipAdjust.Changed(clip))
    {
        glUniform4fv(at.clipAdjust, 1, clip);
    }
    if (at.fog >= 0)
    {
        const DWORD table = rs[D3DRS_FOGTABLEMODE];
        const DWORD vertex = rs[D3DRS_FOGVERTEXMODE];
        // Table fog takes precedence over vertex fog, and linear stands in when neither is set.
        // Whether fog is on at all travels separately, in the alpha of uD3DFogColor.
        const DWORD mode = table != D3DFOG_NONE    ? table
                           : vertex != D3DFOG_NONE ? vertex
                                                   : DWORD(D3DFOG_LINEAR);
        const float fog[4] = {FloatFromBits(rs[D3DRS_FOGSTART]), FloatFromBits(rs[D3DRS_FOGEND]),
                              FloatFromBits(rs[D3DRS_FOGDENSITY]), float(mode & 3)};
        if (at.sentFog.Changed(fog))
        {
            glUniform4fv(at.fog, 1, fog);
        }
    }
    if (at.fogColor >= 0)
    {
        float color[4];
        D3DColorToFloats(rs[D3DRS_FOGCOLOR], color);
        // Replaces the colour's own alpha with the fog switch.
        color[3] = rs[D3DRS_FOGENABLE] ? 1.0f : 0.0f;
        if (at.sentFogColor.Changed(color))
        {
            glUniform4fv(at.fogColor, 1, color);
        }
    }
    if (at.alphaTest >= 0)
    {
        float test[2];
        AlphaTestUniform(rs, test);
        if (at.sentAlphaTest.Changed(test))
        {
            glUniform2fv(at.alphaTest, 1, test);
        }
    }
}

namespace
{
// The value must point to four consecutive floats, whatever N is, because glUniform4fv reads four.
template <u32 N> void SendVector(GLint location, TGLUniformValue<N>& sent, const float* value)
{
    if (location >= 0 && sent.Changed(value))
    {
        glUniform4fv(location, 1, value);
    }
}

template <u32 N> void SendMatrix(GLint location, TGLUniformValue<N>& sent, const float* value)
{
    if (location >= 0 && sent.Changed(value))
    {
        // Not transposed: Direct3D's rows become GL's columns, so matrix times column vector in
        // the shader equals row vector times matrix in Direct3D. The translation in _41 to _43
        // lands in GL's last column.
        glUniformMatrix4fv(location, 1, GL_FALSE, value);
    }
}
} // namespace

void CGLDevice::SetFixedFunctionUniforms(TFixedFunctionProgram* program)
{
    TFixedFunctionProgram::TSent& sent = program->sent;
    const TDeviceState& state = State();
    const D3DMATRIX& world = state.transforms[D3DTS_WORLD];
    // The order is world, view, projection; the intermediate product is kept because it is a
    // uniform of its own.
    const D3DMATRIX worldView = Multiply(world, state.transforms[D3DTS_VIEW]);
    const D3DMATRIX all = Multiply(worldView, state.transforms[D3DTS_PROJECTION]);
    SendMatrix(program->worldViewProjection, sent.worldViewProjection, &all._11);
    SendMatrix(program->worldView, sent.worldView, &worldView._11);
    // Tested before the inverse is worked out, which spares programs without normals the cost. The
    // matrix comes from world alone, which leaves normals in world space, where Direct3D's light
    // directions are given.
    if (program->normalMatrix >= 0)
    {
        float normal[9];
        NormalMatrix(world, normal);
        if (sent.normalMatrix.Changed(normal))
        {
            glUniformMatrix3fv(program->normalMatrix, 1, GL_FALSE, normal);
        }
    }
    const D3DVIEWPORT9& v = state.viewport;
    const float viewport[4] = {float(v.X), float(v.Y), float(v.Width), float(v.Height)};
    SendVector(program->viewport, sent.viewport, viewport);
    const float clip[4] = {1.0f / float(v.Width), 1.0f / float(v.Height),
                           1.0f / float(GuardFactor(v)), 0.0f};
    SendVector(program->clipAdjust, sent.clipAdjust, clip);
    const D3DMATERIAL9& m = state.material;
    // Passing the address of r relies on D3DCOLORVALUE holding r, g, b and a as consecutive
    // floats; the same goes for the two lines below.
    SendVector(program->materialDiffuse, sent.materialDiffuse, &m.Diffuse.r);
    SendVector(program->materialAmbient, sent.materialAmbient, &m.Ambient.r);
    SendVector(program->materialEmissive, sent.materialEmissive, &m.Emissive.r);
    const DWORD* rs = state.renderStates;
    // Reused for three colours in turn, so each must be sent before the next conversion overwrites
    // it.
    float color[4];
    D3DColorToFloats(rs[D3DRS_AMBIENT], color);
    SendVector(program->globalAmbient, sent.globalAmbient, color);
    SetLightUniforms(program);
    // Unlike uD3DFog above, this carries no fog mode.
    const float fog[3] = {FloatFromBits(rs[D3DRS_FOGSTART]), FloatFromBits(rs[D3DRS_FOGEND]),
                          FloatFromBits(rs[D3DRS_FOGDENSITY])};
    if (program->fog >= 0 && sent.fog.Changed(fog))
    {
        glUniform3fv(program->fog, 1, fog);
    }
    D3DColorToFloats(rs[D3DRS_FOGCOLOR], color);
    SendVector(program->fogColor, sent.fogColor, color);
    D3DColorToFloats(rs[D3DRS_TEXTUREFACTOR], color);
    SendVector(program->textureFactor, sent.textureFactor, color);
    float alphaTest[2];
    AlphaTestUniform(rs, alphaTest);
    if (program->alphaTest >= 0 && sent.alphaTest.Changed(alphaTest))
    {
        glUniform2fv(program->alphaTest, 1, alphaTest);
    }
    for (u32 stage = 0; stage < MAX_TEXTURE_STAGES; ++stage)
    {
        // The texture transforms are numbered consecutively from D3DTS_TEXTURE0, so the stage can
        // be added to it.
        SendMatrix(program->textureMatrix[stage], sent.textureMatrix[stage],
                   &state.transforms[D3DTS_TEXTURE0 + stage]._11);
    }
}

void CGLDevice::SetLightUniforms(TFixedFunctionProgram* program)
{
    // The program's array size, not the number of lights switched on. It must not exceed
    // MAX_FF_LIGHTS, which sizes the arrays below.
    const u32 lights = program->lights;
    if (lights == 0)
    {
        return;
    }
    // Zeroed because all the program's slots are sent: with three slots and one enabled light, the
    // other two add black.
    float directions[MAX_FF_LIGHTS * 3] = {};
    float diffuse[MAX_FF_LIGHTS * 4] = {};
    float ambient[MAX_FF_LIGHTS * 4] = {};
    u32 count = 0;
    for (const auto& entry : State().lights)
    {
        const D3DLIGHT9& light = entry.second.light;
        // Slots are filled in the order of the light container, and lights beyond the program's
        // number are ignored, as are those that are not directional.
        if (!entry.second.enabled || light.Type != D3DLIGHT_DIRECTIONAL || count == lights)
        {
            continue;
        }
        const D3DVECTOR& d = light.Direction;
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        // A direction of (0, -3, 4) has length 5 and becomes (0, -0.6, 0.8); a zero direction
        // stays zero instead of dividing by 0.
        const float scale = length > 0.0f ? 1.0f / length : 0.0f;
        directions[count * 3 + 0] = d.x * scale;
        directions[count * 3 + 1] = d.y * scale;
        directions[count * 3 + 2] = d.z * scale;
        std::memcpy(&diffuse[count * 4], &light.Diffuse.r, 4 * sizeof(float));
        std::memcpy(&ambient[count * 4], &light.Ambient.r, 4 * sizeof(float));
        ++count;
    }
    TFixedFunctionProgram::TSent& sent = program->sent;
    // Compares just the part in use, three floats a light here and four for the colours.
    if (program->lightDirection >= 0 && sent.lightDirection.Changed(directions, lights * 3))
    {
        glUniform3fv(program->lightDirection, GLsizei(lights), directions);
    }
    if (program->lightDiffuse >= 0 && sent.lightDiffuse.Changed(diffuse, lights * 4))
    {
        glUniform4fv(program->lightDiffuse, GLsizei(lights), diffuse);
    }
    if (program->lightAmbient >= 0 && sent.lightAmbient.Changed(ambient, lights * 4))
    {
        glUniform4fv(program->lightAmbient, GLsizei(lights), ambient);
    }
}
