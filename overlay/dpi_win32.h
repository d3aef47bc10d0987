#pragma once

#include <windows.h>

#include <cstdint>

// The system DPI: for a DPI-aware process, the primary monitor's at sign-in. 96 when the
// screen gives no answer.
int32_t SystemDpi();

// The DPI of the monitor that the window is on, where the system can tell (Windows 10 1607
// and later); the system DPI elsewhere.
int32_t WindowDpi(HWND window);
