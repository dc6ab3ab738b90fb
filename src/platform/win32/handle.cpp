// Closing kernel-object handles.
#include "platform/win32/handle.h"

BOOL CloseHandle(HANDLE handle)
{
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Deleting through the virtual destructor runs the derived object's cleanup, so close a handle
    // only once.
    delete static_cast<TKernelObject*>(handle);
    return TRUE;
}
