#pragma once

#include <Korvane/Crypto.h>
#include <Korvane/SslCertificatesStorage.h>

#include <string>

namespace KorvaneTest {

// Inserts the certificate and gives the id the storage chose for it.
std::wstring InsertCertificate(Korvane::SslCertificatesStorage& storage,
                               const Korvane::Helpers::Crypto::X509Shared& certificate);
std::wstring InsertCertificate(Korvane::SslCertificatesStorage& storage,
                               const Korvane::Helpers::Crypto::X509Private& certificate);

} // namespace KorvaneTest
