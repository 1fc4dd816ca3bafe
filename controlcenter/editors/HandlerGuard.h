#pragma once

// An exception that leaves an event handler ends a wx 3 program: handlers run their work through here,
// which logs the failure's text as an error (never as a format) and goes on.

#include <Korvane/Exceptions.h>

#include <wx/log.h>

#include <exception>

template <typename Work>
void RunGuarded(Work work)
{
    try {
        work();
    } catch (const Korvane::LocalException& failure) {
        wxLogError("%s", wxString(failure.GetWhat()));
    } catch (const std::exception& failure) {
        wxLogError("%s", wxString::FromUTF8(failure.what()));
    }
}
