// The render device and the game object, made after the main window and taken down before it.
// Until the game object exists, the start-up makes the managers of it that are built, the sound
// manager and the UI manager with its screens, in the place and the way the game object makes
// them, and each frame of the main loop reads the game pads, updates the UI and renders it:
// the UI manager's main scene goes through the frame render (CVScene::Render), whose pre-render
// callback draws the shown screens, and is presented.
#pragma once

constexpr const char* SOUND_EFFECTS_LIST = "DATA\\SFX.TXT";
constexpr const char* MUSIC_LIST = "DATA\\MUSIC.TXT";
// Shader versions below 2.0 run the device without shaders.
constexpr unsigned PIXEL_SHADER_2_0 = 0xFFFF0200u;
constexpr unsigned VERTEX_SHADER_2_0 = 0xFFFE0200u;
// The texture size the DebugSlim tweak caps textures at.
constexpr int DEBUG_SLIM_TEXTURE_SIZE = 256;

// Makes the render device and the game object; always true (failures inside are fatal there).
bool CreateGame();
// Deletes the game object, then frees the textures, the device and the engine.
void DestroyGame();
// One frame of the game; false asks the main loop to quit.
bool TickGame();
// Marks the device's buffers for refilling when it exists (the window regained the focus).
void RestoreDeviceBuffers();
