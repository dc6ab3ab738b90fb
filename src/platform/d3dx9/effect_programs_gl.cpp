// The GL adapter's effect programs. Each pass that names programs gets one GL program, linked
// from the effect file's vertex and pixel sources with a prelude: the GLSL version, a uniform
// for every parameter (a float4x4 as a mat4 given row by row, so that "v * m" is Direct3D's
// row-vector product; textures and samplers as GLSL samplers), the device's alpha test and fog
// (gl_access.h), and, in vertex programs, the adapter's clip-space conversion, which the source
// calls through D3DPosition. "#line" keeps the compiler's line numbers those of the effect file,
// so its errors come back in the file's terms. A pass has a program for each alpha-test function
// its draws use (the device asks for it draw by draw): the one without the test, linked with the
// effect, cannot discard, and the others are linked on their first draw.
//
// Each texture and sampler of the file has its own texture unit, its place among them, and
// samples with the device's sampler states of that number; a sampler's own sampler_state values
// replace the device's for its unit only. While a pass is begun the device draws with its
// program; just before each draw the adapter calls back here and every parameter's current
// value is uploaded and every texture bound, and then gives the units their sampler states.
#include "platform/d3d9/gl_access.h"
#include "platform/d3dx9/effect.h"
#include "platform/d3dx9/effect_programs.h"

#include <epoxy/gl.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
const char* UniformType(EEffectParamType type)
{
    switch (type)
    {
    case eEffectFloat:
        return "float";
    case eEffectFloat2:
        return "vec2";
    case eEffectFloat3:
        return "vec3";
    case eEffectFloat4:
        return "vec4";
    case eEffectFloat4x4:
        return "mat4";
    case eEffectTexture:
    case eEffectSampler2D:
        return "sampler2D";
    case eEffectTextureCube:
    case eEffectSamplerCube:
        return "samplerCube";
    }
    return "float";
}

bool SamplesTexture(EEffectParamType type)
{
    return IsEffectTexture(type) || IsEffectSampler(type);
}

std::string Prelude(const TEffectFile& file, bool vertex, u32 alphaFunction)
{
    std::string code = "#version 330 core\n";
    for (const TEffectParameter& parameter : file.parameters)
    {
        if (IsEffectTexture(parameter.type) && parameter.sampler == NO_EFFECT_SAMPLER)
        {
            continue; // sampled through its samplers
        }
        code += std::string("uniform ") + UniformType(parameter.type) + " " + parameter.name;
        if (parameter.arraySize > 0)
        {
            code += "[" + std::to_string(parameter.arraySize) + "]";
        }
        code += ";\n";
    }
    code += D3DStatesGLSL(vertex, alphaFunction);
    if (vertex)
    {
        code += "uniform vec4 uClipAdjust;\n";
        code += D3D_CLIP_FUNCTION_GLSL;
        code += "vec4 D3DPosition(vec4 p) { return D3DClipToGL(p, uClipAdjust); }\n";
    }
    return code;
}

// The first line of a GL info log in the effect file's terms: "0:12(5): error: ..." or
// "0:12: error ..." becomes "<file>(12): error: ...".
std::string ErrorLine(const std::string& fileName, const char* log, u32 fallbackLine)
{
    std::string first(log);
    first = first.substr(0, first.find('\n'));
    unsigned source = 0;
    unsigned line = 0;
    int used = 0;
    if (sscanf(first.c_str(), "%u:%u%n", &source, &line, &used) == 2)
    {
        size_t error = first.find("error", static_cast<size_t>(used));
        std::string what = error == std::string::npos ? first : first.substr(error);
        if (what.rfind("error:", 0) == 0)
        {
            what = what.substr(6);
        }
        else if (what.rfind("error", 0) == 0)
        {
            what = what.substr(5);
        }
        while (!what.empty() && (what[0] == ' ' || what[0] == ':'))
        {
            what.erase(0, 1);
        }
        return fileName + "(" + std::to_string(line) + "): error: " + what;
    }
    return fileName + "(" + std::to_string(fallbackLine) + "): error: " + first;
}

GLuint CompileShader(GLenum kind, const TEffectFile& file, const TEffectProgram& program,
                     u32 alphaFunction, const std::string& fileName, std::string* error)
{
    std::string source = Prelude(file, kind == GL_VERTEX_SHADER, alphaFunction) + "#line " +
                         std::to_string(program.line) + "\n" + program.source + "\n";
    std::string log;
    const GLuint shader = CompileGLShader(kind, source, &log);
    if (shader == 0)
    {
        *error = ErrorLine(fileName, log.c_str(), program.line);
    }
    return shader;
}

GLuint LinkPass(const TEffectFile& file, const TEffectPass& pass, u32 alphaFunction,
                const std::string& fileName, std::string* error)
{
    const TEffectProgram& vertex = file.programs[static_cast<size_t>(pass.vertexProgram)];
    const TEffectProgram& pixel = file.programs[static_cast<size_t>(pass.pixelProgram)];
    GLuint vs = CompileShader(GL_VERTEX_SHADER, file, vertex, alphaFunction, fileName, error);
    GLuint ps =
        vs == 0 ? 0
                : CompileShader(GL_FRAGMENT_SHADER, file, pixel, alphaFunction, fileName, error);
    if (ps == 0)
    {
        glDeleteShader(vs);
        return 0;
    }
    std::string log;
    const GLuint program = LinkGLProgram(vs, ps, &log);
    if (program == 0)
    {
        *error = ErrorLine(fileName, log.c_str(), vertex.line);
    }
    return program;
}

struct TPassProgram
{
    GLuint program = 0;
    std::vector<GLint> locations;            // per parameter, -1 when the program does not use it
    std::vector<u32> uploaded;               // per parameter, the version of its value sent
    std::vector<TGLProgramSampler> samplers; // the units the program samples
};

// The units of the textures and samplers a linked program uses, with each sampler's own states.
void FindPassSamplers(const TEffectFile& file, TPassProgram* pass)
{
    glUseProgram(pass->program);
    for (size_t i = 0; i < file.parameters.size(); ++i)
    {
        const TEffectParameter& parameter = file.parameters[i];
        if (!SamplesTexture(parameter.type) || pass->locations[i] < 0)
        {
            continue;
        }
        glUniform1i(pass->locations[i], GLint(parameter.sampler));
        TGLProgramSampler sampler;
        sampler.unit = parameter.sampler;
        for (const TEffectState& state : parameter.samplerStates)
        {
            if (state.state < GL_SAMPLER_STATE_COUNT)
            {
                sampler.mask |= 1u << state.state;
                sampler.values[state.state] = state.value;
            }
        }
        pass->samplers.push_back(sampler);
    }
    glUseProgram(0);
}

// A pass's program for one alpha-test function, with its uniforms' places and its units; false
// with the error when it does not build.
bool BuildPassProgram(const TEffectFile& file, const TEffectPass& pass, u32 alphaFunction,
                      const std::string& fileName, TPassProgram* built, std::string* error)
{
    built->program = LinkPass(file, pass, alphaFunction, fileName, error);
    if (built->program == 0)
    {
        return false;
    }
    for (const TEffectParameter& parameter : file.parameters)
    {
        built->locations.push_back(glGetUniformLocation(built->program, parameter.name.c_str()));
    }
    built->uploaded.assign(file.parameters.size(), 0);
    FindPassSamplers(file, built);
    return true;
}

// A pass's programs by alpha-test function; function 0 (no test) is linked with the effect and
// stands in for one that failed to build.
struct TPassPrograms
{
    const TEffectPass* pass = nullptr;
    TPassProgram byFunction[D3D_ALPHA_TEST_FUNCTIONS];
    bool tried[D3D_ALPHA_TEST_FUNCTIONS] = {};
};
} // namespace

class CEffectPrograms
{
public:
    IDirect3DDevice9* mDevice = nullptr;
    std::string mFileName;
    // Per technique, per pass.
    std::vector<std::vector<TPassPrograms>> mPasses;
    const CD3DXEffect* mEffect = nullptr;
    TPassPrograms* mCurrentPass = nullptr;
    TPassProgram* mCurrent = nullptr;

    ~CEffectPrograms()
    {
        if (mCurrent != nullptr)
        {
            GLSetProgramDraw(mDevice, nullptr);
        }
        if (!GLMakeCurrent(mDevice))
        {
            return;
        }
        for (const std::vector<TPassPrograms>& technique : mPasses)
        {
            for (const TPassPrograms& pass : technique)
            {
                for (const TPassProgram& program : pass.byFunction)
                {
                    GLForgetProgram(mDevice, program.program);
                    glDeleteProgram(program.program);
                }
            }
        }
    }

    // The current pass's program for a draw's alpha-test function, built on its first draw.
    static u32 ProgramFor(void* user, u32 alphaFunction)
    {
        auto* programs = static_cast<CEffectPrograms*>(user);
        TPassPrograms& pass = *programs->mCurrentPass;
        const u32 function = alphaFunction < D3D_ALPHA_TEST_FUNCTIONS ? alphaFunction : 0;
        TPassProgram* chosen = &pass.byFunction[function];
        if (chosen->program == 0 && !pass.tried[function])
        {
            pass.tried[function] = true;
            std::string error;
            if (BuildPassProgram(programs->mEffect->File(), *pass.pass, function,
                                 programs->mFileName, chosen, &error))
            {
                // Linking used the program behind the device's back.
                GLInvalidateState(programs->mDevice);
            }
        }
        chosen = chosen->program != 0 ? chosen : &pass.byFunction[0];
        programs->mCurrent = chosen;
        return chosen->program;
    }

    static void Prepare(void* user) { static_cast<CEffectPrograms*>(user)->Upload(); }

    // Every value changed since the program was last given it, and every texture, just before
    // a draw.
    void Upload()
    {
        const TEffectFile& file = mEffect->File();
        for (size_t i = 0; i < file.parameters.size(); ++i)
        {
            GLint location = mCurrent->locations[i];
            if (location < 0)
            {
                continue;
            }
            const TEffectParameter& parameter = file.parameters[i];
            const u32 version = mEffect->Version(static_cast<u32>(i));
            if (EffectTypeFloats(parameter.type) != 0)
            {
                if (mCurrent->uploaded[i] == version)
                {
                    continue;
                }
                mCurrent->uploaded[i] = version;
            }
            const std::vector<float>& values = mEffect->Values(static_cast<u32>(i));
            GLsizei count =
                parameter.arraySize == 0 ? 1 : static_cast<GLsizei>(parameter.arraySize);
            switch (parameter.type)
            {
            case eEffectFloat:
                glUniform1fv(location, count, values.data());
                break;
            case eEffectFloat2:
                glUniform2fv(location, count, values.data());
                break;
            case eEffectFloat3:
                glUniform3fv(location, count, values.data());
                break;
            case eEffectFloat4:
                glUniform4fv(location, count, values.data());
                break;
            case eEffectFloat4x4:
                glUniformMatrix4fv(location, count, GL_TRUE, values.data());
                break;
            case eEffectTexture:
            case eEffectTextureCube:
                GLBindTexture(mDevice, parameter.sampler, mEffect->Texture(static_cast<u32>(i)));
                break;
            case eEffectSampler2D:
            case eEffectSamplerCube:
                GLBindTexture(mDevice, parameter.sampler,
                              mEffect->Texture(static_cast<u32>(parameter.texture)));
                break;
            }
        }
    }
};

bool CreateGlEffectPrograms(IDirect3DDevice9* device, const CD3DXEffect& effect,
                            const std::string& fileName, CEffectPrograms** programs,
                            std::string* error)
{
    *programs = nullptr;
    if (!GLMakeCurrent(device))
    {
        *error = fileName + "(0): error: the device has no GL context";
        return false;
    }
    const TEffectFile& file = effect.File();
    CEffectPrograms* made = new CEffectPrograms;
    made->mDevice = device;
    made->mEffect = &effect;
    made->mFileName = fileName;
    for (const TEffectTechnique& technique : file.techniques)
    {
        made->mPasses.emplace_back(technique.passes.size());
        for (size_t p = 0; p < technique.passes.size(); ++p)
        {
            const TEffectPass& pass = technique.passes[p];
            if (pass.vertexProgram < 0 || pass.pixelProgram < 0)
            {
                continue;
            }
            TPassPrograms& programs = made->mPasses.back()[p];
            programs.pass = &pass;
            programs.tried[0] = true;
            if (!BuildPassProgram(file, pass, 0, fileName, &programs.byFunction[0], error))
            {
                delete made;
                return false;
            }
        }
    }
    // Linking used the programs behind the device's back.
    GLInvalidateState(device);
    *programs = made;
    return true;
}

void DestroyEffectPrograms(CEffectPrograms* programs)
{
    delete programs;
}

void UseEffectPass(CEffectPrograms* programs, const CD3DXEffect&, u32 technique, u32 pass)
{
    TPassPrograms& passPrograms = programs->mPasses[technique][pass];
    TPassProgram& current = passPrograms.byFunction[0];
    if (current.program == 0)
    {
        return; // a pass without programs draws with the device's own pipeline
    }
    programs->mCurrentPass = &passPrograms;
    programs->mCurrent = &current;
    TGLProgramDraw draw;
    draw.program = current.program;
    draw.programFor = CEffectPrograms::ProgramFor;
    draw.prepare = CEffectPrograms::Prepare;
    draw.user = programs;
    draw.samplers = current.samplers.data();
    draw.samplerCount = static_cast<u32>(current.samplers.size());
    GLSetProgramDraw(programs->mDevice, &draw);
}

void CommitEffectPass(CEffectPrograms*, const CD3DXEffect&)
{
    // Values are uploaded before each draw; nothing is pending.
}

void StopEffectPass(CEffectPrograms* programs)
{
    if (programs->mCurrent != nullptr)
    {
        GLSetProgramDraw(programs->mDevice, nullptr);
        programs->mCurrent = nullptr;
        programs->mCurrentPass = nullptr;
    }
}
