// The engine's start-up of the Granny runtime: the version check and the log callback that
// routes the runtime's messages to the engine log with the model file being read.
#pragma once

#include "platform/granny/granny.h"

constexpr granny_int32x GRANNY_MAX_ANIMATION_BINDINGS = 4096;
constexpr u32 GRANNY_FILE_NAME_SIZE = 128;

// The model file built last (its last 127 characters), named in every runtime message;
// "<No file>" until the first model is built.
extern char gCurrentGrannyFile[GRANNY_FILE_NAME_SIZE];

// Checks the runtime version (fatal when it differs), installs the log callback and sets the
// animation-binding limit; returns true.
bool InitGranny();

// Logs one runtime message: "FILE: %s" with the current file, then "GRANNY: %s".
void GrannyLogCallback(granny_log_message_type type, granny_log_message_origin origin,
                       const char* sourceFile, granny_int32x sourceLine, const char* message,
                       void* userData);
