#pragma once

// The update check's pieces without a thread or a window: the request, the answer and the comparison.

#include "ProgramVersion.h"

#include <wx/string.h>

#include <cstdint>
#include <string>

class wxConfigBase;

namespace Korvane {
namespace Platform {
class HttpClient;
}
} // namespace Korvane

namespace KorvaneShell {

struct UpdateRequest
{
    // The installation's identifier (/Uuid).
    wxString uuid;
    uint32_t ruleCount = 0;
};

// The request for this installation: /Uuid, made (upper case, 36 characters) and stored first when empty.
// Throws std::runtime_error when no UUID can be made.
UpdateRequest MakeUpdateRequest(wxConfigBase& config, uint32_t ruleCount);

// The base address (scheme and host) with "/version/xml/" and the query; the identifier, which the user
// may have edited, is URL-encoded (a real UUID is unchanged by it).
std::string UpdateCheckAddress(const wxString& base, const UpdateRequest& request);

// Exactly four parts of decimal digits joined by ".", each at most 4294967295; nothing else (no sign, no
// blank) is a version. `version` changes only on success.
bool ParseVersion(const std::string& text, VersionNumbers& version);

// Part by part greater than this program's version.
bool IsNewerThanProgram(const VersionNumbers& version);

// The version of an answer: the first "VersionInfo/Release/@Version" of the XML document, parsed
// strictly. The document is read without network access or entity expansion.
bool ReadAnswerVersion(const std::string& body, VersionNumbers& version);

// One GET of the address; only a complete 200 answer counts.
bool FetchAnswerVersion(Korvane::Platform::HttpClient& client, const std::string& address, VersionNumbers& version);

} // namespace KorvaneShell
