/*
 * Asks the X server directly about windows and pixels. Each public function opens its own
 * connection and closes it before returning, so calls share no state, and a display that cannot be
 * opened gives false or an empty vector. HasWindowTitled and AsksForAttention both find their
 * window through FindWindowTitled.
 */
#include "TopLevelWindows.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>
#include <vector>

namespace {

// The mapped top-level window of that title on the open display; 0 when there is none.
Window FindWindowTitled(Display* display, const char* title)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
        // The root's direct children come in stacking order, lowest first, so of two mapped
        // windows with the same title the lower one is returned.
        for (unsigned i = 0; i < count && found == 0; ++i) {
            char* name = nullptr;
            XWindowAttributes attributes;
            if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
                if (std::string(name) == title && XGetWindowAttributes(display, children[i], &attributes) != 0 &&
                    attributes.map_state == IsViewable)
                    found = children[i];
                // XFetchName allocates the name, so it is freed on each turn, match or not.
                XFree(name);
            }
        }
        XFree(children);
    }
    return found;
}

} // namespace

bool HasWindowTitled(const char* title)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    const bool found = FindWindowTitled(display, title) != 0;
    XCloseDisplay(display);
    return found;
}

bool AsksForAttention(const char* title)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    bool urgent = false;
    if (const Window window = FindWindowTitled(display, title)) {
        // A window without hints gives null here and counts as not urgent.
        if (XWMHints* hints = XGetWMHints(display, window)) {
            urgent = (hints->flags & XUrgencyHint) != 0;
            XFree(hints);
        }
    }
    XCloseDisplay(display);
    return urgent;
}

std::vector<unsigned char> GrabScreen(int x, int y, int width, int height)
{
    std::vector<unsigned char> rgb;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return rgb;
    // The rectangle must lie within the screen, or the server answers with a BadMatch error
    // instead of an image.
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, unsigned(width), unsigned(height), AllPlanes,
                              ZPixmap);
    if (image != nullptr) {
        rgb.reserve(std::size_t(width) * std::size_t(height) * 3);
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column) {
                const unsigned long pixel = XGetPixel(image, column, row);
                // The shifts fit masks of 0xff0000, 0xff00 and 0xff: the pixel 0x336699 gives
                // 0x33, 0x66 and 0x99.
                rgb.push_back(static_cast<unsigned char>((pixel & image->red_mask) >> 16));
                rgb.push_back(static_cast<unsigned char>((pixel & image->green_mask) >> 8));
                rgb.push_back(static_cast<unsigned char>(pixel & image->blue_mask));
            }
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return rgb;
}
