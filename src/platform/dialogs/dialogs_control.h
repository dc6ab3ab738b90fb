// What tests read of a dialog beyond the Win32 calls: the pixels of the frames it draws, and the
// height of a list box's rows, to know where to click.
#pragma once

#include "platform/win32/window.h"

#include <cstdint>
#include <vector>

// While set, every dialog keeps a copy of each frame it draws.
void DialogKeepFrames(bool keep);
// The dialog's last kept frame as 0xAARRGGBB pixels, top row first; false when it has none.
bool DialogLastFrame(HWND dialog, std::vector<uint32_t>* pixels, int* width, int* height);
// The height of one row of a list box control in pixels, or 0 when it is none.
int DialogListRowHeight(HWND list);
