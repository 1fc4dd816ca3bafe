#pragma once

#include <vector>

// The X display of $DISPLAY, seen from outside any toolkit. Xlib stays in its own file: its macros
// clash with other headers.

// Whether a top-level window of that title is mapped, whichever process made it.
bool HasWindowTitled(const char* title);

// Whether that window carries the urgency hint (the taskbar's "asks for attention").
bool AsksForAttention(const char* title);

// The screen's pixels in that rectangle, three bytes (red, green, blue) each, row by row (24-bit
// visual); empty when the display cannot be read.
std::vector<unsigned char> GrabScreen(int x, int y, int width, int height);
