// The glTF library's code, compiled once for the program and the data tools.
#define TINYGLTF_IMPLEMENTATION
#include "platform/granny/tiny_gltf_config.h"
