/*
 * Loads and stores the main frame's rectangle under four settings keys, with defaults for a
 * missing position or size.
 */
#include "FrameGeometry.h"

#include "Config.h"

namespace KorvaneShell {

FrameGeometry ReadFrameGeometry(const Config& config)
{
    // The default of -2 makes a missing coordinate count as negative: x 100 with no stored y gives
    // wxDefaultPosition for both.
    const long x = config.ReadLong(Keys::kWindowX, -2);
    const long y = config.ReadLong(Keys::kWindowY, -2);
    const long width = config.ReadLong(Keys::kWindowWidth, 0);
    const long height = config.ReadLong(Keys::kWindowHeight, 0);
    FrameGeometry geometry;
    geometry.position = x < 0 || y < 0 ? wxDefaultPosition : wxPoint(int(x), int(y));
    geometry.size = width == 0 || height == 0 ? wxSize(640, 390) : wxSize(int(width), int(height));
    return geometry;
}

void SaveFrameGeometry(Config& config, const wxRect& rect, bool isMaximizedOrFullScreen)
{
    if (isMaximizedOrFullScreen)
        return;
    config.Write(Keys::kWindowX, rect.x);
    config.Write(Keys::kWindowY, rect.y);
    config.Write(Keys::kWindowWidth, rect.width);
    config.Write(Keys::kWindowHeight, rect.height);
}

} // namespace KorvaneShell
