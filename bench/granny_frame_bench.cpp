// A frame of 20 walking soldiers on the GL adapter, offscreen: each his own model at his own
// place and time, posed, skinned into his dynamic buffer and drawn through the full path (the
// fixed-function pipeline, then the bundled model effect), against the same frame with the
// animation sampling alone and with sampling and skinning alone, so that the costs of drawing
// and of animation are seen apart.
#include "engine/device.h"
#include "engine/granny_mesh.h"
#include "engine/texture_cache.h"
#include "platform/d3d9/d3d9_control.h"
#include "platform/d3dx9/d3dx9math.h"
#include "platform/win32/window_handle.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/crt.h"

namespace
{
constexpr int WIDTH = 320;
constexpr int HEIGHT = 240;
constexpr int SOLDIERS = 20;
constexpr u32 WALK = 1;
constexpr float FRAME_SECONDS = 1.0f / 30.0f;
const std::string gData = VANDRE_DATA_DIR;

// The order matters: Run compares with eDrawnFixedFunction to decide whether to clear, open a
// scene and present, so the parts that draw must stay last.
enum eFramePart
{
    eSamplingOnly,
    eSamplingAndSkinning,
    eDrawnFixedFunction,
    eDrawnWithEffect,
};

// The GL window, the device and the soldiers for one benchmark.
class CSoldierFrame
{
public:
    // Builds everything in order of dependence: SDL, window, device, soldiers, camera. It returns
    // false at the first step that fails and leaves what was built to the destructor, which checks
    // the window and its handle for null.
    bool Open(bool withEffect)
    {
        // The last argument 0 keeps a video driver already chosen in the environment. This must
        // come before SDL_Init, which picks the driver.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        if (SDL_Init(SDL_INIT_VIDEO) != 0)
        {
            return false;
        }
        // SDL applies these attributes when it creates a window or context, so they are set before
        // SDL_CreateWindow.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        mWindow = SDL_CreateWindow("soldiers", 0, 0, WIDTH, HEIGHT,
                                   SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (mWindow == nullptr)
        {
            return false;
        }
        mHandle = WrapSDLWindow(mWindow);
        D3D9ResetConfig();
        gDeviceReleaseWaitMs = 0;
        InitVoxtar();
        TDeviceParams params = {};
        params.window = mHandle;
        params.width = WIDTH;
        params.height = HEIGHT;
        params.bitsPerPixel = 32;
        params.windowed = 1;
        params.multithreaded = 1;
        mDevice = std::make_unique<CVDevice>(params);
        // A constructor returns no status, so a missing Direct3D device is how a failed start
        // shows.
        if (mDevice->mD3DDevice == nullptr)
        {
            return false;
        }
        // The path is needed only while the meshes and effects load. No return lies between this
        // push and its pop, so the two stay paired.
        PushTexturePath((gData + "/data/battle/unittextures").c_str());
        for (int i = 0; i < SOLDIERS; ++i)
        {
            mSoldiers.push_back(std::make_unique<GrannyMesh>(
                (gData + "/data/battle/units/SOLDIER_0.gr2").c_str(), false, false, true));
            mSoldiers.back()->PlayAnimation(&mSoldiers.back()->mModels[0], WALK, true);
            if (withEffect)
            {
                mSoldiers.back()->LoadEffect((gData + "/data/GFX/model_shaders.fx").c_str());
            }
        }
        PopTexturePath();
        SetCamera();
        // All soldiers load the same effect file, so the first one stands for the rest. Without an
        // effect there is nothing more to check.
        return !withEffect || mSoldiers[0]->mEffect != nullptr;
    }
    ~CSoldierFrame()
    {
        // Released by hand, since members are destroyed only after this body, when the window and
        // SDL would already be gone. The soldiers and textures go before the device, and the
        // device before the window it draws to.
        mSoldiers.clear();
        PurgeTextures(PURGE_ALL_TEXTURES);
        mDevice.reset();
        ShutdownVoxtar();
        if (mHandle != nullptr)
        {
            ReleaseWrappedWindow(mHandle);
        }
        if (mWindow != nullptr)
        {
            SDL_DestroyWindow(mWindow);
        }
        SDL_Quit();
        D3D9ResetConfig();
    }

    void Run(eFramePart part, int frame)
    {
        IDirect3DDevice9* d3d = mDevice->mD3DDevice;
        if (part >= eDrawnFixedFunction)
        {
            d3d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF203040, 1.0f, 0);
            d3d->BeginScene();
        }
        for (int i = 0; i < SOLDIERS; ++i)
        {
            GrannyMesh* soldier = mSoldiers[static_cast<size_t>(i)].get();
            // Each soldier is five frames ahead of the one before, so their poses differ within a
            // frame. At frame 10, soldier 3 is at 25 frames, or about 0.83 seconds.
            soldier->mTime = static_cast<float>(frame + 5 * i) * FRAME_SECONDS;
            if (part == eSamplingOnly)
            {
                soldier->UpdatePose(&soldier->mModels[0], soldier->mTime, true);
            }
            else if (part == eSamplingAndSkinning)
            {
                // One scratch buffer serves all soldiers, each overwriting the last. As they share
                // a model file, the size settles after the first soldier and later calls allocate
                // nothing.
                mPose.resize(static_cast<size_t>(soldier->mDrawVertexCount) *
                             soldier->mVertexDwords);
                soldier->DeformToBuffer(soldier->mTime, mPose.data(), WALK, 0.0f, 0.0f, 0);
            }
            else
            {
                // Nine values of an identity rotation, then the position: five soldiers to a row
                // 30 units apart and centred on x 0, with rows 40 apart. Soldier 7 stands at x 0,
                // z 40.
                const float world[12] = {
                    1, 0, 0, 0, 1, 0, 0, 0, 1, 30.0f * (i % 5 - 2), 0, 40.0f * (i / 5)};
                soldier->Render(world, -1, nullptr);
            }
        }
        if (part >= eDrawnFixedFunction)
        {
            d3d->EndScene();
            mDevice->Present();
        }
    }

private:
    // Called once from Open, since Run changes neither the transforms nor the light. The camera
    // looks at z 60, the middle of the four rows, which stand from z 0 to 120.
    void SetCamera()
    {
        IDirect3DDevice9* d3d = mDevice->mD3DDevice;
        D3DXMATRIX view;
        D3DXMATRIX projection;
        const D3DXVECTOR3 eye(0.0f, 120.0f, -150.0f);
        const D3DXVECTOR3 at(0.0f, 20.0f, 60.0f);
        const D3DXVECTOR3 up(0.0f, 1.0f, 0.0f);
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        D3DXMatrixPerspectiveFovLH(&projection, 0.8f, float(WIDTH) / float(HEIGHT), 1.0f, 2000.0f);
        d3d->SetTransform(D3DTS_VIEW, &view);
        d3d->SetTransform(D3DTS_PROJECTION, &projection);
        D3DLIGHT9 light = {};
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
        light.Direction = {-0.3f, -0.8f, 0.5f};
        d3d->SetLight(0, &light);
        d3d->LightEnable(0, TRUE);
    }

    SDL_Window* mWindow = nullptr;
    HWND mHandle = nullptr;
    std::unique_ptr<CVDevice> mDevice;
    std::vector<std::unique_ptr<GrannyMesh>> mSoldiers;
    std::vector<float> mPose;
};

// Each call opens its own window, device and soldiers outside the timed loop, so loading is not
// measured. The frame count starts at 0, so each run begins at the same animation times.
void SoldierFrame(benchmark::State& state, eFramePart part)
{
    CSoldierFrame frame;
    if (!frame.Open(part == eDrawnWithEffect))
    {
        state.SkipWithError("no GL device or no model effect");
        return;
    }
    int count = 0;
    for (auto _ : state)
    {
        frame.Run(part, count++);
    }
    // Inverted rate, giving seconds per soldier: 50 iterations are 1,000 soldiers, so 0.01 seconds
    // in total would report 10 microseconds.
    state.counters["per_soldier"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * SOLDIERS,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_FrameSamplingOnly(benchmark::State& state)
{
    SoldierFrame(state, eSamplingOnly);
}
BENCHMARK(BM_FrameSamplingOnly)->Unit(benchmark::kMicrosecond);

// Taking the sampling-only time from this one leaves roughly the cost of skinning.
void BM_FrameSamplingAndSkinning(benchmark::State& state)
{
    SoldierFrame(state, eSamplingAndSkinning);
}
BENCHMARK(BM_FrameSamplingAndSkinning)->Unit(benchmark::kMicrosecond);

void BM_FrameDrawnFixedFunction(benchmark::State& state)
{
    SoldierFrame(state, eDrawnFixedFunction);
}
BENCHMARK(BM_FrameDrawnFixedFunction)->Unit(benchmark::kMicrosecond);

// Takes the same path through Run as the fixed-function benchmark; the difference is that Open has
// loaded the effect into each soldier.
void BM_FrameDrawnWithTheModelEffect(benchmark::State& state)
{
    SoldierFrame(state, eDrawnWithEffect);
}
BENCHMARK(BM_FrameDrawnWithTheModelEffect)->Unit(benchmark::kMicrosecond);
} // namespace
