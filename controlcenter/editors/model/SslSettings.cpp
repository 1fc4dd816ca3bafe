/*
 * Edits an endpoint's certificate settings through a dialog, working on a copy.
 */
#include "SslSettings.h"

namespace Editors {

bool EditSslEndpointSettings(const std::function<bool(SslEndpointSettings&)>& dialog,
                             Korvane::BasicString<wchar_t>& certificateId,
                             Korvane::Collection<Korvane::BasicString<wchar_t>>& remoteCertificateIds)
{
    SslEndpointSettings settings{certificateId, remoteCertificateIds};
    if (dialog(settings)) {
        certificateId = settings.certificateId;
        remoteCertificateIds = settings.remoteCertificateIds;
    }
    // Read after the dialog in either case, so Cancel still reports true for an endpoint that
    // already had a certificate.
    return !certificateId.IsEmpty();
}

} // namespace Editors
