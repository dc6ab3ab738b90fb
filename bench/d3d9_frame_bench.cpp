// One frame of many small indexed draws, offscreen, twice: through the Direct3D stand-in on the
// GL adapter, and as raw OpenGL doing the same work (the same mesh, textures, light and
// material; per draw a world matrix, a texture and the alpha test switched; the same target of
// colour and depth; a clear first, then the blit to the window and the swap that Present does).
// Run side by side, the two give what the stand-in costs on top of the GL driver in main-thread
// CPU time, and each reports the GL calls one draw makes (counter "gl_calls_per_draw", counted
// outside the timed frames through d3d9_gl_calls.h).
#include "d3d9_gl_calls.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_control.h"
#include "platform/win32/window_handle.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Draws the same grid of small lit meshes by two routes and times both with Google Benchmark. Each
// route opens its own hidden window, builds a scene on it, draws one warm-up frame, counts the GL
// calls of an empty and a full frame, and only then enters the timed loop. Mesh, world matrices
// and window come from shared helpers, so the routes differ only in how the work reaches GL.
// Scenes set their fixed state once in Create, and Frame relies on it staying in place.
constexpr UINT WIDTH = 320;
constexpr UINT HEIGHT = 240;
// With 8 vertices a side the mesh has 64 vertices and 7 * 7 = 49 cells, so 98 triangles or 294
// indices, well within 16-bit indices.
constexpr UINT GRID = 8; // vertices per side of each small mesh
constexpr UINT TEXTURES = 4;
constexpr UINT TEXTURE_SIZE = 64;
constexpr UINT VERTICES = GRID * GRID;
constexpr UINT TRIANGLES = (GRID - 1) * (GRID - 1) * 2;
// Draws per row and rows of the frame's pattern of meshes.
constexpr int PATTERN_COLUMNS = 20;
// Meshes are 0.1 wide and 20 of them fill the clip range from -1 to 1 each way, so the pattern
// holds 400 places before it repeats.
constexpr int PATTERN_ROWS = 20;

// The field order is the one Direct3D fixes for position, normal and one texture coordinate pair,
// so the struct must change together with the FVF flags and the raw attribute offsets. It is 32
// bytes: normal at 12, texture coordinates at 24.
struct TVertex
{
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};

// The small mesh: a grid facing the viewer, two triangles a cell.
void MakeGrid(std::vector<TVertex>* vertices, std::vector<u16>* indices)
{
    for (UINT y = 0; y < GRID; ++y)
    {
        for (UINT x = 0; x < GRID; ++x)
        {
            // Dividing by GRID - 1 makes the last vertex land exactly on 1: x = 7 gives u = 1 and
            // a position of 0.1, where the next mesh of the row begins.
            const float u = float(x) / (GRID - 1);
            const float v = float(y) / (GRID - 1);
            vertices->push_back({u * 0.1f, -v * 0.1f, 0.5f, 0, 0, -1, u, v});
        }
    }
    // Stops one short of the last row and column, since a cell needs the vertex to its right and
    // the one below.
    for (UINT y = 0; y + 1 < GRID; ++y)
    {
        for (UINT x = 0; x + 1 < GRID; ++x)
        {
            const u16 a = u16(y * GRID + x);
            const u16 b = u16(a + 1);
            const u16 c = u16(a + GRID);
            const u16 d = u16(c + 1);
            // Both triangles run clockwise as the viewer sees them, the winding that counts as
            // front-facing here; reversed, they would be culled. Cell 0 gives 0, 1, 9 and 0, 9, 8.
            indices->insert(indices->end(), {a, b, d, a, d, c});
        }
    }
}

// The world matrix of draw i (row vectors: the translation in the last row).
D3DMATRIX WorldOfDraw(int i)
{
    D3DMATRIX world{};
    world._11 = world._22 = world._33 = world._44 = 1.0f;
    // Draw 45 is column 5 of row 2, so it moves to x = -0.5 and y = 0.8. From draw 400 on the rows
    // wrap to the top, and meshes land on earlier ones at the same depth.
    world._41 = float(i % PATTERN_COLUMNS) * 0.1f - 1.0f;
    world._42 = 1.0f - float(i / PATTERN_COLUMNS % PATTERN_ROWS) * 0.1f;
    return world;
}

// Row-vector product: a applied first.
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b)
{
    // Starts at zero because the innermost loop adds into each element.
    D3DMATRIX result{};
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
        {
            for (int k = 0; k < 4; ++k)
            {
                result.m[r][c] += a.m[r][k] * b.m[k][c];
            }
        }
    }
    return result;
}

// The hidden offscreen window both benchmarks draw in.
class CBenchWindow
{
public:
    bool Open()
    {
        // The last argument keeps a driver already set in the environment. The variable has to be
        // in place before SDL_Init, which picks the video driver.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        if (SDL_Init(SDL_INIT_VIDEO) != 0)
        {
            return false;
        }
        // Noted before the window is made, so that the destructor still shuts SDL down when window
        // creation fails.
        mStarted = true;
        // The GL attributes only affect windows and contexts created after them, so they come
        // before SDL_CreateWindow.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        mWindow = SDL_CreateWindow("bench", 0, 0, int(WIDTH), int(HEIGHT),
                                   SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        return mWindow != nullptr;
    }
    // The window goes before SDL itself; a failed or missing Open leaves nothing to undo for the
    // parts that never started.
    ~CBenchWindow()
    {
        if (mWindow != nullptr)
        {
            SDL_DestroyWindow(mWindow);
        }
        if (mStarted)
        {
            SDL_Quit();
        }
    }
    SDL_Window* Window() const { return mWindow; }

private:
    SDL_Window* mWindow = nullptr;
    bool mStarted = false;
};

// GL calls of a frame of `draws` draws beyond those of a frame without draws, per draw.
template <class Frame> double CallsPerDraw(int draws, Frame frame)
{
    // The wrappers look functions up through SDL, so the scene must be created first. The count is
    // a running total that is not reset here, hence the differences of two readings.
    InstallGLCallCounter();
    u64 start = GLCallCount();
    frame(0);
    // An empty frame costs the clear, the blit and the rest of the fixed work, which is taken off
    // the full frame. The raw scene makes 7 counted calls without draws and 1007 with 200, so
    // (1007 - 7) / 200 = 5 a draw.
    const u64 empty = GLCallCount() - start;
    start = GLCallCount();
    frame(draws);
    const u64 full = GLCallCount() - start;
    RemoveGLCallCounter();
    return draws > 0 ? double(full - empty) / double(draws) : 0.0;
}

// ---- Through the Direct3D stand-in ----

struct TD3D9Scene
{
    IDirect3D9* direct3D = nullptr;
    IDirect3DDevice9* device = nullptr;
    IDirect3DVertexBuffer9* buffer = nullptr;
    IDirect3DIndexBuffer9* indices = nullptr;
    IDirect3DTexture9* textures[TEXTURES] = {};

    // Returns false when no device could be made; what exists by then is left to the destructor,
    // which checks each pointer. Afterwards the light, material, vertex format and buffers stay
    // bound, and Frame changes only the world matrix, texture and alpha test.
    bool Create(HWND window)
    {
        D3D9ResetConfig();
        direct3D = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS parameters{};
        parameters.Windowed = TRUE;
        parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
        parameters.hDeviceWindow = window;
        parameters.EnableAutoDepthStencil = TRUE;
        parameters.AutoDepthStencilFormat = D3DFMT_D24S8;
        // Present must not wait for the display's refresh, or the frame time would show the
        // refresh rate; the raw scene sets a swap interval of 0 for the same effect.
        parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        if (direct3D == nullptr || FAILED(direct3D->CreateDevice(
                                       0, D3DDEVTYPE_HAL, window,
                                       D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, &device)))
        {
            return false;
        }
        FillBuffers();
        for (IDirect3DTexture9*& texture : textures)
        {
            // A level count of 0 asks for the whole mip chain, 64 down to 1, which is the 7 levels
            // MakeTextures builds by hand.
            device->CreateTexture(TEXTURE_SIZE, TEXTURE_SIZE, 0, 0, D3DFMT_A8R8G8B8,
                                  D3DPOOL_MANAGED, &texture, nullptr);
        }
        D3DLIGHT9 light{};
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = {1, 1, 1, 1};
        // The light shines along +z and the mesh normals point along -z, so every vertex is fully
        // lit.
        light.Direction = {0, 0, 1};
        device->SetLight(0, &light);
        device->LightEnable(0, TRUE);
        D3DMATERIAL9 material{};
        material.Diffuse = {1, 1, 1, 1};
        device->SetMaterial(&material);
        device->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
        device->SetStreamSource(0, buffer, 0, sizeof(TVertex));
        device->SetIndices(indices);
        return true;
    }

    // Needs the device, and must run before Create binds the two buffers it makes.
    void FillBuffers()
    {
        std::vector<TVertex> vertices;
        std::vector<u16> grid;
        MakeGrid(&vertices, &grid);
        device->CreateVertexBuffer(UINT(vertices.size() * sizeof(TVertex)), 0,
                                   D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, D3DPOOL_MANAGED,
                                   &buffer, nullptr);
        device->CreateIndexBuffer(UINT(grid.size() * sizeof(u16)), 0, D3DFMT_INDEX16,
                                  D3DPOOL_MANAGED, &indices, nullptr);
        void* data = nullptr;
        // An offset and size of 0 lock the whole buffer.
        buffer->Lock(0, 0, &data, 0);
        std::memcpy(data, vertices.data(), vertices.size() * sizeof(TVertex));
        buffer->Unlock();
        indices->Lock(0, 0, &data, 0);
        std::memcpy(data, grid.data(), grid.size() * sizeof(u16));
        indices->Unlock();
    }

    void Frame(int draws)
    {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        device->BeginScene();
        for (int i = 0; i < draws; ++i)
        {
            const D3DMATRIX world = WorldOfDraw(i);
            device->SetTransform(D3DTS_WORLD, &world);
            // Four textures in turn and an alpha test that flips on odd draws make each draw's
            // state differ from the one before, so skipping repeated state cannot hide the cost of
            // a switch.
            device->SetTexture(0, textures[i % TEXTURES]);
            device->SetRenderState(D3DRS_ALPHATESTENABLE, (i & 1) != 0);
            // Takes the number of triangles, 98, where glDrawElements takes the number of indices,
            // 294.
            device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, VERTICES, 0, TRIANGLES);
        }
        device->EndScene();
        device->Present(nullptr, nullptr, nullptr, nullptr);
    }

    // Releases what was made from the device before the device, and the device before the Direct3D
    // object that created it.
    ~TD3D9Scene()
    {
        for (IDirect3DTexture9* texture : textures)
        {
            if (texture != nullptr)
            {
                texture->Release();
            }
        }
        for (IUnknown* object : {static_cast<IUnknown*>(buffer), static_cast<IUnknown*>(indices),
                                 static_cast<IUnknown*>(device), static_cast<IUnknown*>(direct3D)})
        {
            if (object != nullptr)
            {
                object->Release();
            }
        }
    }
};

// The benchmark's argument is the number of draws in a frame. Either failure reports an error and
// never enters the timed loop.
void FrameOfSmallDraws(benchmark::State& state)
{
    CBenchWindow window;
    if (!window.Open())
    {
        state.SkipWithError("no video");
        return;
    }
    HWND handle = WrapSDLWindow(window.Window());
    {
        // The inner block ends the scene, and with it the device, before the window handle is
        // released; the SDL window itself goes last, when the function returns.
        TD3D9Scene scene;
        if (!scene.Create(handle))
        {
            state.SkipWithError("no GL device");
        }
        else
        {
            const int draws = int(state.range(0));
            scene.Frame(draws); // programs compiled, textures uploaded
            state.counters["gl_calls_per_draw"] =
                CallsPerDraw(draws, [&](int count) { scene.Frame(count); });
            for (auto _ : state)
            {
                scene.Frame(draws);
            }
            // Counts draws as items, so the report gives draws per second and the two routes
            // compare directly at any frame size.
            state.SetItemsProcessed(state.iterations() * draws);
        }
    }
    ReleaseWrappedWindow(handle);
}

// ---- Raw OpenGL ----

const char* const RAW_VERTEX_SOURCE = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 4) in vec2 aTexCoord;
uniform mat4 uWorldViewProjection;
uniform mat4 uWorld;
uniform vec3 uLightDirection;
uniform vec4 uLightDiffuse;
uniform vec4 uMaterialDiffuse;
out vec4 vDiffuse;
out vec2 vTexCoord;
void main()
{
    gl_Position = uWorldViewProjection * vec4(aPosition, 1.0);
    vec3 n = normalize(mat3(uWorld) * aNormal);
    float lit = max(dot(n, -uLightDirection), 0.0);
    vDiffuse = clamp(vec4(uMaterialDiffuse.rgb * uLightDiffuse.rgb * lit, uMaterialDiffuse.a),
                     0.0, 1.0);
    vTexCoord = aTexCoord;
}
)";

// The alpha comparison stands for the switched alpha test without dropping a pixel: the texture is
// RGBA8 and the diffuse colour is clamped to 0..1, so their product is never below 0.
const char* const RAW_FRAGMENT_SOURCE = R"(#version 330 core
uniform sampler2D uTexture;
uniform int uAlphaTest;
in vec4 vDiffuse;
in vec2 vTexCoord;
out vec4 fragColor;
void main()
{
    vec4 colour = texture(uTexture, vTexCoord) * vDiffuse;
    if (uAlphaTest != 0 && colour.a < 0.0)
    {
        discard;
    }
    fragColor = colour;
}
)";

// The null length array tells GL that the source ends at its terminating zero. Needs a current
// context.
GLuint RawShader(GLenum kind, const char* source)
{
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

// The GL counterpart of the scene above. Create makes the context current and leaves program,
// vertex array and fixed state bound, so Frame need not bind them again.
struct TRawGLScene
{
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    GLuint program = 0;
    GLuint vertexArray = 0;
    GLuint buffers[2] = {};
    GLuint textures[TEXTURES] = {};
    GLuint framebuffer = 0;
    GLuint colour = 0;
    GLuint depth = 0;
    // GL silently ignores uniforms set at location -1, so until MakeProgram has run these are
    // harmless values, not usable ones.
    GLint worldViewProjection = -1;
    GLint world = -1;
    GLint alphaTest = -1;

    bool Create(SDL_Window* target)
    {
        window = target;
        context = SDL_GL_CreateContext(window);
        if (context == nullptr || SDL_GL_MakeCurrent(window, context) != 0)
        {
            return false;
        }
        // Applies to the current context, so it follows SDL_GL_MakeCurrent.
        SDL_GL_SetSwapInterval(0);
        MakeProgram();
        MakeMesh();
        MakeTextures();
        MakeTarget();
        glEnable(GL_DEPTH_TEST);
        // Accepts equal depth, as Direct3D does by default. With 1000 draws the pattern is covered
        // two and a half times at one depth, and a strict test would reject the later layers.
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_CULL_FACE);
        // Clockwise is front, as in Direct3D; GL's default is the opposite and would cull the
        // whole mesh.
        glFrontFace(GL_CW);
        glCullFace(GL_BACK);
        glViewport(0, 0, GLsizei(WIDTH), GLsizei(HEIGHT));
        return true;
    }

    void MakeProgram()
    {
        program = glCreateProgram();
        glAttachShader(program, RawShader(GL_VERTEX_SHADER, RAW_VERTEX_SOURCE));
        glAttachShader(program, RawShader(GL_FRAGMENT_SHADER, RAW_FRAGMENT_SOURCE));
        glLinkProgram(program);
        // The program has to be linked before locations can be asked for, and in use before
        // uniforms can be set. It stays in use for every frame.
        glUseProgram(program);
        worldViewProjection = glGetUniformLocation(program, "uWorldViewProjection");
        world = glGetUniformLocation(program, "uWorld");
        alphaTest = glGetUniformLocation(program, "uAlphaTest");
        glUniform3f(glGetUniformLocation(program, "uLightDirection"), 0, 0, 1);
        glUniform4f(glGetUniformLocation(program, "uLightDiffuse"), 1, 1, 1, 1);
        glUniform4f(glGetUniformLocation(program, "uMaterialDiffuse"), 1, 1, 1, 1);
        // Texture unit 0 is GL's active unit by default, so the glBindTexture in Frame reaches
        // this sampler without selecting a unit.
        glUniform1i(glGetUniformLocation(program, "uTexture"), 0);
    }

    void MakeMesh()
    {
        std::vector<TVertex> vertices;
        std::vector<u16> grid;
        MakeGrid(&vertices, &grid);
        glGenVertexArrays(1, &vertexArray);
        // Bound before the buffers because the vertex array records the index buffer binding and
        // the attribute pointers; Frame draws from what it recorded.
        glBindVertexArray(vertexArray);
        glGenBuffers(2, buffers);
        glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(TVertex)),
                     vertices.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(grid.size() * sizeof(u16)), grid.data(),
                     GL_STATIC_DRAW);
        const GLsizei stride = sizeof(TVertex);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(offsetof(TVertex, nx)));
        // Location 4 must match the layout of aTexCoord in the vertex shader.
        glEnableVertexAttribArray(4);
        glVertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(offsetof(TVertex, u)));
    }

    void MakeTextures()
    {
        glGenTextures(GLsizei(TEXTURES), textures);
        // Sized for the largest level, 64 * 64 * 4 = 16384 bytes; the smaller levels read only the
        // start of it.
        const std::vector<u8> zeros(TEXTURE_SIZE * TEXTURE_SIZE * 4, 0);
        for (GLuint texture : textures)
        {
            glBindTexture(GL_TEXTURE_2D, texture);
            GLint level = 0;
            for (UINT size = TEXTURE_SIZE; size > 0; size /= 2, ++level)
            {
                glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, GLsizei(size), GLsizei(size), 0,
                             GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, zeros.data());
            }
            // The loop leaves level one past the last: sizes 64, 32, 16, 8, 4, 2, 1 are levels 0
            // to 6 and level ends at 7.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, level - 1);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        }
    }

    void MakeTarget()
    {
        glGenTextures(1, &colour);
        glBindTexture(GL_TEXTURE_2D, colour);
        // The target has a single level, and GL's default maximum would leave the texture
        // incomplete for sampling.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(WIDTH), GLsizei(HEIGHT), 0, GL_BGRA,
                     GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        // The same depth and stencil layout as the D24S8 buffer of the Direct3D scene.
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, GLsizei(WIDTH),
                              GLsizei(HEIGHT));
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                  depth);
    }

    void Frame(int draws)
    {
        // The previous frame ended with the window as draw framebuffer, so the offscreen target
        // has to be bound again before the clear.
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glClearColor(0, 0, 0, 0);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        D3DMATRIX viewProjection{};
        // With an identity here the product equals the world matrix, but the multiplication is
        // still done for every draw.
        viewProjection._11 = viewProjection._22 = viewProjection._33 = viewProjection._44 = 1.0f;
        for (int i = 0; i < draws; ++i)
        {
            const D3DMATRIX worldMatrix = WorldOfDraw(i);
            const D3DMATRIX all = Multiply(worldMatrix, viewProjection);
            // Uploaded without transposing: GL reads each row of the row-vector matrix as a
            // column, which puts the translation in the last column, where the shader's matrix *
            // vector needs it.
            glUniformMatrix4fv(worldViewProjection, 1, GL_FALSE, &all._11);
            glUniformMatrix4fv(world, 1, GL_FALSE, &worldMatrix._11);
            glBindTexture(GL_TEXTURE_2D, textures[i % TEXTURES]);
            glUniform1i(alphaTest, i & 1);
            glDrawElements(GL_TRIANGLES, GLsizei(TRIANGLES * 3), GL_UNSIGNED_SHORT, nullptr);
        }
        int width = 0;
        int height = 0;
        // The drawable size is in pixels and may differ from the size asked for, so the blit
        // scales to it.
        SDL_GL_GetDrawableSize(window, &width, &height);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // The destination's y runs from height down to 0, which flips the picture vertically while
        // copying.
        glBlitFramebuffer(0, 0, GLint(WIDTH), GLint(HEIGHT), 0, height, width, 0,
                          GL_COLOR_BUFFER_BIT, GL_NEAREST);
        SDL_GL_SwapWindow(window);
    }

    // Deleting the context also frees the GL objects made in it, as it shares them with no other
    // context.
    ~TRawGLScene()
    {
        if (context != nullptr)
        {
            SDL_GL_MakeCurrent(window, nullptr);
            SDL_GL_DeleteContext(context);
        }
    }
};

void RawGLFrameOfSmallDraws(benchmark::State& state)
{
    CBenchWindow window;
    if (!window.Open())
    {
        state.SkipWithError("no video");
        return;
    }
    // Declared after the window, so it is destroyed first, on the early return too: the context
    // must go while its window still exists.
    TRawGLScene scene;
    if (!scene.Create(window.Window()))
    {
        state.SkipWithError("no GL context");
        return;
    }
    const int draws = int(state.range(0));
    // One untimed frame first, so that one-time driver work falls outside both the call count and
    // the timed loop.
    scene.Frame(draws);
    state.counters["gl_calls_per_draw"] =
        CallsPerDraw(draws, [&](int count) { scene.Frame(count); });
    for (auto _ : state)
    {
        scene.Frame(draws);
    }
    state.SetItemsProcessed(state.iterations() * draws);
}
} // namespace

// On a shared machine the least time of several repetitions is the steadiest figure to compare,
// with the two sides' repetitions interleaved so that both see the same load:
//   bench_d3d9 --benchmark_repetitions=12 --benchmark_enable_random_interleaving=true
double Least(const std::vector<double>& values)
{
    // Needs at least one value, since the minimum of an empty range cannot be read.
    return *std::min_element(values.begin(), values.end());
}

// Two frame sizes separate the fixed cost of a frame from the cost of a draw: if 200 draws took 1
// ms and 1000 took 3.4 ms, a draw would cost 2.4 ms / 800 = 3 microseconds. Keep both
// registrations alike, or the results cannot be set side by side.
BENCHMARK(FrameOfSmallDraws)
    ->Arg(200)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", Least);
BENCHMARK(RawGLFrameOfSmallDraws)
    ->Arg(200)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", Least);
