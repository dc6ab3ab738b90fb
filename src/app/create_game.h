// The render device and the game object, made after the main window and taken down before it:
// the device with its shader-model and texture-size limits, then the game object (app/game.h),
// then the options pushed into the options screen and the sound manager.
#pragma once

// Shader versions below 2.0 run the device without shaders.
constexpr unsigned PIXEL_SHADER_2_0 = 0xFFFF0200u;
constexpr unsigned VERTEX_SHADER_2_0 = 0xFFFE0200u;
// The texture size the DebugSlim tweak caps textures at.
constexpr int DEBUG_SLIM_TEXTURE_SIZE = 256;

// Makes the render device and the game object; always true (failures inside are fatal there).
bool CreateGame();
// Deletes the game object, then frees the textures, the device and the engine.
void DestroyGame();
// True when the render device came up with a Direct3D device to draw on.
bool HasDrawingDevice();
// Marks the device's buffers for refilling when it exists (the window regained the focus).
void RestoreDeviceBuffers();
