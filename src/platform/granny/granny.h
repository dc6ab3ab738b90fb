// The Granny 3D runtime as the engine calls it. This first part holds the start-up and
// shut-down operations: the version check, the log callback, the animation-binding limit and
// the flush of unused bindings. Model files, poses and animation come with the model loader.
#pragma once

#include "kernel/types.h"

typedef s32 granny_int32x;
typedef u32 granny_uint32x;
typedef s32 granny_bool32;

enum granny_log_message_type
{
    GrannyIgnoredLogMessage,
    GrannyNoteLogMessage,
    GrannyWarningLogMessage,
    GrannyErrorLogMessage,
};

enum granny_log_message_origin
{
    GrannyNotImplementedLogMessage,
    GrannyApplicationLogMessage,
    GrannyFileReadingLogMessage,
};

typedef void granny_log_function(granny_log_message_type type, granny_log_message_origin origin,
                                 const char* sourceFile, granny_int32x sourceLine,
                                 const char* message, void* userData);

struct granny_log_callback
{
    granny_log_function* Function;
    void* UserData;
};

// The runtime version this stand-in provides, which the engine checks at start-up.
constexpr granny_int32x GRANNY_VERSION_MAJOR = 2;
constexpr granny_int32x GRANNY_VERSION_MINOR = 8;
constexpr granny_int32x GRANNY_VERSION_CUSTOMIZATION = 4;
constexpr granny_int32x GRANNY_VERSION_BUILD = 0;

granny_bool32 GrannyVersionsMatch_(granny_int32x major, granny_int32x minor,
                                   granny_int32x customization, granny_int32x build);
void GrannySetLogCallback(const granny_log_callback* callback);
void GrannyGetLogCallback(granny_log_callback* callback);
// Sends a message to the installed callback, as the runtime does for its own messages.
void GrannyLog(granny_log_message_type type, granny_log_message_origin origin, const char* message);
void GrannySetMaximumAnimationBindingCount(granny_int32x count);
granny_int32x GrannyGetMaximumAnimationBindingCount();
// Frees the cached animation bindings that no control uses any more.
void GrannyFlushAllUnusedAnimationBindings();
