// The UI manager's ticks as the battle's layers read them.
#include "scenery/ui_ticks.h"

TUITickCountHook gUITickCountHook = nullptr;
TUITickedHook gUITickedHook = nullptr;

u32 UITickCount()
{
    return gUITickCountHook != nullptr ? gUITickCountHook() : 0;
}

bool UITickedThisFrame()
{
    return gUITickedHook != nullptr && gUITickedHook();
}
