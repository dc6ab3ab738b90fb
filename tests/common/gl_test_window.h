// The render tests' offscreen OpenGL window: SDL's offscreen driver over Mesa's softpipe, a
// hidden 3.3 core-profile window wrapped as a window handle the device can be created on, and
// everything undone in reverse. Header-only, so the support library needs no SDL; the test
// programs that use it link the platform library, which brings SDL. Also the read-back of the
// centre pixel, the per-channel pixel compare those tests check their results with, and saving
// the render target as PNG.
#pragma once

#include "kernel/types.h"
#include "platform/d3d9/d3d9_control.h"
#include "platform/d3dx9/d3dx9tex.h"
#include "platform/win32/window_handle.h"

#include <SDL.h>

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <cstdlib>
#include <string>
#include <vector>

namespace test
{
// How far each 8-bit channel of a read-back pixel may stray from the expected one.
constexpr int PIXEL_TOLERANCE = 3;

// Whether the window pauses leak checking while it is open.
enum class eGLLeakChecks
{
    eKeep,
    // What the GL driver allocates for its contexts it keeps past them, in a module the leak
    // checker cannot name; tests that pause checking have their memory checked on the null
    // adapter instead.
    ePause,
};

// Every channel of the A8R8G8B8 pixel within PIXEL_TOLERANCE of the expected one.
inline ::testing::AssertionResult PixelNear(u32 actual, u32 expected)
{
    for (int shift = 0; shift < 32; shift += 8)
    {
        const int a = int((actual >> shift) & 0xFF);
        const int e = int((expected >> shift) & 0xFF);
        if (std::abs(a - e) > PIXEL_TOLERANCE)
        {
            return ::testing::AssertionFailure()
                   << std::hex << "pixel 0x" << actual << ", expected 0x" << expected;
        }
    }
    return ::testing::AssertionSuccess();
}

// The pixel at the centre of the device's render target (0 when it cannot be read).
inline u32 CentrePixel(IDirect3DDevice9* device)
{
    std::vector<u32> pixels;
    UINT width = 0;
    UINT height = 0;
    EXPECT_TRUE(D3D9ReadRenderTarget(device, &pixels, &width, &height));
    return pixels.empty() ? 0 : pixels[(height / 2) * width + width / 2];
}

// Saves the device's render target as a PNG file for looking at (through a system-memory copy,
// since render targets cannot be locked); false when it cannot.
inline bool SaveRenderTargetPNG(IDirect3DDevice9* device, const std::string& path)
{
    IDirect3DSurface9* target = nullptr;
    if (FAILED(device->GetRenderTarget(0, &target)))
    {
        return false;
    }
    D3DSURFACE_DESC desc = {};
    target->GetDesc(&desc);
    IDirect3DSurface9* copy = nullptr;
    bool saved =
        SUCCEEDED(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format,
                                                      D3DPOOL_SYSTEMMEM, &copy, nullptr)) &&
        SUCCEEDED(device->GetRenderTargetData(target, copy)) &&
        SUCCEEDED(D3DXSaveSurfaceToFileA(path.c_str(), D3DXIFF_PNG, copy, nullptr, nullptr));
    if (copy != nullptr)
    {
        copy->Release();
    }
    target->Release();
    return saved;
}

class GLTestWindow
{
public:
    GLTestWindow() = default;
    GLTestWindow(const GLTestWindow&) = delete;
    GLTestWindow& operator=(const GLTestWindow&) = delete;
    ~GLTestWindow() { Close(); }

    // Starts SDL's video on the offscreen driver and makes the hidden window; check the result
    // with ASSERT_TRUE.
    ::testing::AssertionResult Open(const char* title, int width, int height,
                                    eGLLeakChecks leakChecks)
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        // Mesa's softpipe: llvmpipe's code generator deadlocks under the sanitizers' full
        // stack unwinding, which the tests' leak checking needs.
        setenv("GALLIUM_DRIVER", "softpipe", 1);
        PauseLeakChecks(leakChecks);
        mStarted = true;
        if (SDL_Init(SDL_INIT_VIDEO) != 0)
        {
            return ::testing::AssertionFailure() << "SDL_Init: " << SDL_GetError();
        }
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        mWindow =
            SDL_CreateWindow(title, 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (mWindow == nullptr)
        {
            return ::testing::AssertionFailure() << "SDL_CreateWindow: " << SDL_GetError();
        }
        mHandle = WrapSDLWindow(mWindow);
        return ::testing::AssertionSuccess();
    }

    // Frees the handle and the window and stops SDL; call it once the device on it is gone.
    void Close()
    {
        if (mHandle != nullptr)
        {
            ReleaseWrappedWindow(mHandle);
            mHandle = nullptr;
        }
        if (mWindow != nullptr)
        {
            SDL_DestroyWindow(mWindow);
            mWindow = nullptr;
        }
        if (mStarted)
        {
            SDL_Quit();
            mStarted = false;
        }
        ResumeLeakChecks();
    }

    SDL_Window* Window() const { return mWindow; }
    HWND Handle() const { return mHandle; }

private:
    void PauseLeakChecks(eGLLeakChecks leakChecks)
    {
#if defined(__SANITIZE_ADDRESS__)
        if (leakChecks == eGLLeakChecks::ePause && !mLeakChecksPaused)
        {
            __lsan_disable();
            mLeakChecksPaused = true;
        }
#else
        (void)leakChecks;
#endif
    }

    void ResumeLeakChecks()
    {
#if defined(__SANITIZE_ADDRESS__)
        if (mLeakChecksPaused)
        {
            __lsan_enable();
            mLeakChecksPaused = false;
        }
#endif
    }

    SDL_Window* mWindow = nullptr;
    HWND mHandle = nullptr;
    bool mStarted = false;
    // Read only where the leak checker is built in.
    [[maybe_unused]] bool mLeakChecksPaused = false;
};
} // namespace test
