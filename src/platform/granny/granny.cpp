// The Granny stand-in's start-up operations: the version check, the log callback and the
// animation-binding limit.
#include "platform/granny/granny_internal.h"

namespace
{
// A null Function means that nobody listens, and GrannyLog then drops its messages.
granny_log_callback gLogCallback = {nullptr, nullptr};
granny_int32x gMaximumBindings = 4096;
} // namespace

granny_bool32 GrannyVersionsMatch_(granny_int32x major, granny_int32x minor,
                                   granny_int32x customization, granny_int32x build)
{
    return major == GRANNY_VERSION_MAJOR && minor == GRANNY_VERSION_MINOR &&
           customization == GRANNY_VERSION_CUSTOMIZATION && build == GRANNY_VERSION_BUILD;
}

void GrannySetLogCallback(const granny_log_callback* callback)
{
    // The struct is copied, so the caller's own may go away after the call, but UserData is kept
    // as a bare pointer. Passing null removes the callback.
    gLogCallback = callback != nullptr ? *callback : granny_log_callback{nullptr, nullptr};
}

void GrannyGetLogCallback(granny_log_callback* callback)
{
    *callback = gLogCallback;
}

void GrannyLog(granny_log_message_type type, granny_log_message_origin origin, const char* message)
{
    if (gLogCallback.Function != nullptr)
    {
        gLogCallback.Function(type, origin, __FILE__, __LINE__, message, gLogCallback.UserData);
    }
}

void GrannySetMaximumAnimationBindingCount(granny_int32x count)
{
    // This changes no cached binding. GrannyFindAnimationBinding reads the limit at its next miss,
    // and 0 keeps new bindings out of the cache.
    gMaximumBindings = count;
}

granny_int32x GrannyGetMaximumAnimationBindingCount()
{
    return gMaximumBindings;
}

void GrannyLogFileError(const char* fileName, const std::string& reason)
{
    // The text lives until this function returns, so a callback that wants to keep it must copy
    // it.
    std::string message = std::string(fileName) + ": " + reason;
    GrannyLog(GrannyErrorLogMessage, GrannyFileReadingLogMessage, message.c_str());
}
