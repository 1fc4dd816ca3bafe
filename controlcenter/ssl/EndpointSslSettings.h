#pragma once

#include "ServiceProtocol.h"

#include <wx/string.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace KorvaneSsl {

using CertificateIds = std::vector<std::wstring>;

// A certificate's name for people: its subject's common name, else organization, else serial, else
// "<unknown>", which is also the name of a record with an empty id (not found).
wxString CertificateDisplayName(const kors__SslCertificateInfo& record);
bool IsFoundCertificate(const kors__SslCertificateInfo& record);

// The SSL part of one TCP endpoint while it is edited: the certificate it presents (never empty: the
// anonymous id stands for the generated one) and the remote certificates it accepts (none: no check).
class EndpointSslSettings
{
public:
    // A picker shows the certificate list preselecting the ids; nullopt when cancelled, else the chosen ids.
    using Picker = std::function<std::optional<CertificateIds>(const CertificateIds& preselected)>;

    EndpointSslSettings(const std::wstring& certificateId, const CertificateIds& remoteIds);

    static const std::wstring& AnonymousId();

    const std::wstring& GetCertificateId() const { return m_certificateId; }
    const CertificateIds& GetRemoteIds() const { return m_remoteIds; }
    bool IsAnonymous() const { return m_certificateId == AnonymousId(); }
    bool IsVerifying() const { return !m_remoteIds.empty(); }

    // The first chosen id, the anonymous one when none is chosen; nothing changes on cancel.
    void SelectCertificate(const Picker& pickOne);
    void SelectRemoteCertificates(const Picker& pickSeveral);

    // The check boxes: checking anonymous takes the anonymous id; unchecking it while anonymous picks one
    // (cancelled or none: still anonymous). Unchecking verification clears the ids; checking it without
    // ids picks them.
    void SetAnonymous(bool checked, const Picker& pickOne);
    void SetVerification(bool checked, const Picker& pickSeveral);

private:
    std::wstring m_certificateId;
    CertificateIds m_remoteIds;
};

} // namespace KorvaneSsl
