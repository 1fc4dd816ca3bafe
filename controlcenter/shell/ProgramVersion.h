#pragma once

#include <wx/string.h>

namespace KorvaneShell {

// A version of the program: major, minor, build and revision.
struct VersionNumbers
{
    unsigned major = 0;
    unsigned minor = 0;
    unsigned build = 0;
    unsigned revision = 0;
};

// This program's version, the one the About box, the update request and the new-version notice show.
extern const VersionNumbers kProgramVersion;

// "2.4.1.1133", as the update request sends it.
wxString FullVersionText(const VersionNumbers& version);
// "2.4.1", as users are shown it.
wxString ShortVersionText(const VersionNumbers& version);

} // namespace KorvaneShell
