#pragma once

#include <Korvane/Collection.h>
#include <Korvane/String.h>

#include <functional>

namespace Editors {

// The SSL side of a network endpoint: its certificate id (empty: no SSL) and the remote certificates it
// accepts.
struct SslEndpointSettings
{
    Korvane::BasicString<wchar_t> certificateId;
    Korvane::Collection<Korvane::BasicString<wchar_t>> remoteCertificateIds;
};

// Runs the dialog on a copy and takes the copy back only when the dialog reports OK. Returns whether
// the endpoint then uses SSL (a certificate id is set).
bool EditSslEndpointSettings(const std::function<bool(SslEndpointSettings&)>& dialog,
                             Korvane::BasicString<wchar_t>& certificateId,
                             Korvane::Collection<Korvane::BasicString<wchar_t>>& remoteCertificateIds);

} // namespace Editors
