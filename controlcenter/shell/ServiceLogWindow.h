#pragma once

class wxWindow;

namespace KorvaneShell {

class Config;
class ServiceWindow;

// The service log viewer for the service window's log command: shown, not modal, a child of the window,
// reading the log through the window's adapter and following the log-size changes the window passes on.
// The window owns it; its closing event comes up to the main frame.
wxWindow* OpenServiceLogWindow(ServiceWindow& window, Config& config);

} // namespace KorvaneShell
