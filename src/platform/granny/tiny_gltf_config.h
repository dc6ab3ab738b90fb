// The glTF library as the Granny stand-in and the data tools use it: no image decoding or
// encoding (the engine takes its textures from image files) and no file access of its own (a
// model file is read whole first, and buffers or images it names outside itself stay unread).
#pragma once

// The library writes files through streams even without its own file access.
#include <fstream>
#include <sstream>

#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#define TINYGLTF_NO_FS
#include <tiny_gltf.h>
