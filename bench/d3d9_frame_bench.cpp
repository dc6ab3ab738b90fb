// A frame of many small indexed draws through the Direct3D stand-in on the GL adapter, offscreen:
// clear, per draw a world matrix, a texture and a render state, the draw, then Present. Shows
// what the stand-in costs per draw on top of the GL driver.
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_control.h"
#include "platform/win32/window_handle.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

namespace
{
constexpr UINT WIDTH = 320;
constexpr UINT HEIGHT = 240;
constexpr UINT GRID = 8; // vertices per side of each small mesh
constexpr UINT TEXTURES = 4;

struct TVertex
{
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};

void FrameOfSmallDraws(benchmark::State& state)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
    {
        state.SkipWithError("no video");
        return;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_Window* window = SDL_CreateWindow("bench", 0, 0, int(WIDTH), int(HEIGHT),
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    HWND handle = WrapSDLWindow(window);
    D3D9ResetConfig();
    IDirect3D9* direct3D = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS parameters{};
    parameters.Windowed = TRUE;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.hDeviceWindow = handle;
    parameters.EnableAutoDepthStencil = TRUE;
    parameters.AutoDepthStencilFormat = D3DFMT_D24S8;
    parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    IDirect3DDevice9* device = nullptr;
    if (window == nullptr || direct3D == nullptr ||
        FAILED(direct3D->CreateDevice(0, D3DDEVTYPE_HAL, handle,
                                      D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, &device)))
    {
        state.SkipWithError("no GL device");
        return;
    }
    const UINT vertices = GRID * GRID;
    const UINT triangles = (GRID - 1) * (GRID - 1) * 2;
    const DWORD fvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
    IDirect3DVertexBuffer9* buffer = nullptr;
    IDirect3DIndexBuffer9* indices = nullptr;
    device->CreateVertexBuffer(vertices * sizeof(TVertex), 0, fvf, D3DPOOL_MANAGED, &buffer,
                               nullptr);
    device->CreateIndexBuffer(triangles * 3 * 2, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices,
                              nullptr);
    void* data = nullptr;
    buffer->Lock(0, 0, &data, 0);
    auto* vertex = static_cast<TVertex*>(data);
    for (UINT y = 0; y < GRID; ++y)
    {
        for (UINT x = 0; x < GRID; ++x)
        {
            const float u = float(x) / (GRID - 1);
            const float v = float(y) / (GRID - 1);
            *vertex++ = {u * 0.1f, -v * 0.1f, 0.5f, 0, 0, -1, u, v};
        }
    }
    buffer->Unlock();
    indices->Lock(0, 0, &data, 0);
    auto* index = static_cast<u16*>(data);
    for (UINT y = 0; y + 1 < GRID; ++y)
    {
        for (UINT x = 0; x + 1 < GRID; ++x)
        {
            const u16 a = u16(y * GRID + x);
            const u16 b = u16(a + 1);
            const u16 c = u16(a + GRID);
            const u16 d = u16(c + 1);
            const u16 quad[6] = {a, b, d, a, d, c};
            std::memcpy(index, quad, sizeof(quad));
            index += 6;
        }
    }
    indices->Unlock();
    IDirect3DTexture9* textures[TEXTURES] = {};
    for (UINT t = 0; t < TEXTURES; ++t)
    {
        device->CreateTexture(64, 64, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &textures[t],
                              nullptr);
    }
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 1};
    light.Direction = {0, 0, 1};
    device->SetLight(0, &light);
    device->LightEnable(0, TRUE);
    D3DMATERIAL9 material{};
    material.Diffuse = {1, 1, 1, 1};
    device->SetMaterial(&material);
    device->SetFVF(fvf);
    device->SetStreamSource(0, buffer, 0, sizeof(TVertex));
    device->SetIndices(indices);
    const int draws = int(state.range(0));
    for (auto _ : state)
    {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        device->BeginScene();
        for (int i = 0; i < draws; ++i)
        {
            D3DMATRIX world{};
            world._11 = world._22 = world._33 = world._44 = 1.0f;
            world._41 = float(i % 20) * 0.1f - 1.0f;
            world._42 = 1.0f - float(i / 20 % 20) * 0.1f;
            device->SetTransform(D3DTS_WORLD, &world);
            device->SetTexture(0, textures[i % TEXTURES]);
            device->SetRenderState(D3DRS_ALPHATESTENABLE, (i & 1) != 0);
            device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, vertices, 0, triangles);
        }
        device->EndScene();
        device->Present(nullptr, nullptr, nullptr, nullptr);
    }
    state.SetItemsProcessed(state.iterations() * draws);
    for (IDirect3DTexture9* texture : textures)
    {
        texture->Release();
    }
    buffer->Release();
    indices->Release();
    device->Release();
    direct3D->Release();
    ReleaseWrappedWindow(handle);
    SDL_DestroyWindow(window);
    SDL_Quit();
}
} // namespace

BENCHMARK(FrameOfSmallDraws)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);
