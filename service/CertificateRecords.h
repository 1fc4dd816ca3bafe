#pragma once

#include "ServiceProtocol.h"

#include <Korvane/Crypto.h>

#include <string>

namespace KorvaneService {

// The protocol's records of one stored certificate, as OpenSSL reads its fields. Names are UTF-8 bytes.
kors__SslCertificateShortInfo DescribeCertificateShortly(const std::wstring& id, bool isPrivate,
                                                         const Korvane::Helpers::Crypto::X509Shared& certificate);
kors__SslCertificateInfo DescribeCertificate(const std::wstring& id, bool isPrivate,
                                             const Korvane::Helpers::Crypto::X509Shared& certificate);

} // namespace KorvaneService
