// Granny start-up.
#include "engine/granny_init.h"

#include "kernel/report.h"

// Ties runtime messages to a model: the GrannyMesh constructor writes this name before it reads
// the file, and the callback installed by InitGranny prints it, so a message that comes later
// still names the model built last.
char gCurrentGrannyFile[GRANNY_FILE_NAME_SIZE] = "<No file>";

bool InitGranny()
{
    // Checked before the other runtime calls, which rely on the header's structures matching the
    // DLL.
    if (!GrannyVersionsMatch_(GRANNY_VERSION_MAJOR, GRANNY_VERSION_MINOR,
                              GRANNY_VERSION_CUSTOMIZATION, GRANNY_VERSION_BUILD))
    {
        FatalError("The Granny DLL currently loaded doesn't match the .h file used during "
                   "compilation");
    }
    granny_log_callback callback = {GrannyLogCallback, nullptr};
    GrannySetLogCallback(&callback);
    GrannySetMaximumAnimationBindingCount(GRANNY_MAX_ANIMATION_BINDINGS);
    return true;
}

void GrannyLogCallback(granny_log_message_type, granny_log_message_origin, const char*,
                       granny_int32x, const char* message, void*)
{
    DebugPrint("FILE: %s", gCurrentGrannyFile);
    DebugPrint("GRANNY: %s", message);
}
