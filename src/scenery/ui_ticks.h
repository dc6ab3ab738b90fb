// What the battle's layers read of the UI manager, which lies above them: its tick counter and
// whether it ran a UI tick in this frame (the grass sways with the counter, the blood ages with
// the ticks). The shell installs both hooks at start-up and tests install their own; without
// them the counter stays 0 and no frame ticks.
#pragma once

#include "kernel/types.h"

typedef u32 (*TUITickCountHook)();
typedef bool (*TUITickedHook)();
extern TUITickCountHook gUITickCountHook;
extern TUITickedHook gUITickedHook;

u32 UITickCount();
bool UITickedThisFrame();
