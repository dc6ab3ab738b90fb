// The engine and render device of the fuzz targets that load into one: the texture cache and the
// model runtime started, and a windowed 32-bit device of the null adapter as configured (every
// resource kept in memory, nothing drawn), made once and kept for the whole run.
#pragma once

#include "engine/device.h"
#include "engine/texture_cache.h"
#include "platform/d3d9/d3d9_control.h"

inline CVDevice* MakeFuzzDevice(const TD3D9Config& config, u32 width, u32 height)
{
    D3D9SetConfig(config);
    gDeviceReleaseWaitMs = 0;
    InitVoxtar();
    TDeviceParams params{};
    params.width = width;
    params.height = height;
    params.bitsPerPixel = 32;
    params.windowed = 1;
    params.multithreaded = 1;
    return new CVDevice(params);
}
