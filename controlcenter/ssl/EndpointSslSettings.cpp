/*
 * Holds one TCP endpoint's certificate choices during editing and names certificates for display.
 * The check box states are derived from the stored ids, so after a cancelled picker IsAnonymous
 * and IsVerifying still tell the true state.
 */
#include "EndpointSslSettings.h"

#include "CertificateTexts.h"

#include <Korvane/Mods/Inet/TcpEndpointAddress.h>

namespace KorvaneSsl {

bool IsFoundCertificate(const kors__SslCertificateInfo& record)
{
    return !record.id.empty();
}

wxString CertificateDisplayName(const kors__SslCertificateInfo& record)
{
    if (IsFoundCertificate(record)) {
        for (const std::string* text : {&record.subjectCommonName, &record.subjectOrganization, &record.serial}) {
            if (!text->empty())
                return FromRecordText(*text);
        }
    }
    return "<unknown>";
}

EndpointSslSettings::EndpointSslSettings(const std::wstring& certificateId, const CertificateIds& remoteIds)
    : m_certificateId(certificateId.empty() ? AnonymousId() : certificateId), m_remoteIds(remoteIds)
{
}

const std::wstring& EndpointSslSettings::AnonymousId()
{
    // Fetched on the first call and kept, so the returned reference stays valid.
    static const std::wstring id =
        Korvane::Mods::Inet::TcpEndpointAddress::GetAnonymousSslCertificateMagicName().GetCStr();
    return id;
}

void EndpointSslSettings::SelectCertificate(const Picker& pickOne)
{
    const std::optional<CertificateIds> chosen = pickOne(CertificateIds{m_certificateId});
    if (!chosen)
        return;
    // The empty test must come first, as front() needs an element. An empty first id also counts
    // as no choice.
    m_certificateId = chosen->empty() || chosen->front().empty() ? AnonymousId() : chosen->front();
}

void EndpointSslSettings::SelectRemoteCertificates(const Picker& pickSeveral)
{
    const std::optional<CertificateIds> chosen = pickSeveral(m_remoteIds);
    // An accepted empty choice is stored too and ends verification; only a cancel keeps the old
    // ids.
    if (chosen)
        m_remoteIds = *chosen;
}

void EndpointSslSettings::SetAnonymous(bool checked, const Picker& pickOne)
{
    if (checked)
        m_certificateId = AnonymousId();
    else if (IsAnonymous())
        SelectCertificate(pickOne);
}

void EndpointSslSettings::SetVerification(bool checked, const Picker& pickSeveral)
{
    // Checking the box while ids are present keeps them and opens no picker.
    if (!checked)
        m_remoteIds.clear();
    else if (m_remoteIds.empty())
        SelectRemoteCertificates(pickSeveral);
}

} // namespace KorvaneSsl
