// The GL adapter's device for a benchmark: a hidden window of SDL's offscreen driver, wrapped as
// a window handle, a windowed device of its size made on it, and the texture cache; all undone
// in reverse (the cache's textures purged first).
#pragma once

#include "engine/device.h"
#include "engine/texture_cache.h"
#include "platform/d3d9/d3d9_control.h"
#include "platform/win32/window_handle.h"

#include <SDL.h>

#include <cstdlib>
#include <memory>

class CBenchGLWindow
{
public:
    CBenchGLWindow() = default;
    CBenchGLWindow(const CBenchGLWindow&) = delete;
    CBenchGLWindow& operator=(const CBenchGLWindow&) = delete;
    ~CBenchGLWindow()
    {
        if (mDevice)
        {
            PurgeTextures(PURGE_ALL_TEXTURES);
            mDevice.reset();
            ShutdownVoxtar();
        }
        if (mHandle != nullptr)
        {
            ReleaseWrappedWindow(mHandle);
        }
        if (mWindow != nullptr)
        {
            SDL_DestroyWindow(mWindow);
        }
        if (mStarted)
        {
            SDL_Quit();
        }
        D3D9ResetConfig();
    }

    // Null when the device is up, else what is missing.
    const char* Open(const char* title, int width, int height)
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        if (SDL_Init(SDL_INIT_VIDEO) != 0)
        {
            return "no video";
        }
        mStarted = true;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        mWindow =
            SDL_CreateWindow(title, 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (mWindow == nullptr)
        {
            return "no window";
        }
        mHandle = WrapSDLWindow(mWindow);
        D3D9ResetConfig();
        gDeviceReleaseWaitMs = 0;
        TDeviceParams params = {};
        params.window = mHandle;
        params.width = static_cast<u32>(width);
        params.height = static_cast<u32>(height);
        params.bitsPerPixel = 32;
        params.windowed = 1;
        mDevice = std::make_unique<CVDevice>(params);
        if (mDevice->mD3DDevice == nullptr)
        {
            return "no GL device";
        }
        InitVoxtar();
        return nullptr;
    }

    IDirect3DDevice9* D3D() const { return mDevice->mD3DDevice; }

private:
    bool mStarted = false;
    SDL_Window* mWindow = nullptr;
    HWND mHandle = nullptr;
    std::unique_ptr<CVDevice> mDevice;
};
