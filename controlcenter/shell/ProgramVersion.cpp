/*
 * Holds the program's version numbers and joins a version with dots, without padding and with or
 * without the revision.
 */
#include "ProgramVersion.h"

namespace KorvaneShell {

const VersionNumbers kProgramVersion{2, 4, 1, 1133};

wxString FullVersionText(const VersionNumbers& version)
{
    return wxString::Format("%u.%u.%u.%u", version.major, version.minor, version.build, version.revision);
}

wxString ShortVersionText(const VersionNumbers& version)
{
    return wxString::Format("%u.%u.%u", version.major, version.minor, version.build);
}

} // namespace KorvaneShell
