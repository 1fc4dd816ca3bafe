#pragma once

#include <Korvane/Crypto.h>

#include <string>

namespace KorvaneTest {

// Self-signed certificates made in-process. The RSA key is generated once per process: it is slow.
EVP_PKEY* GetRsaKey();
EVP_PKEY* NewEcKey();

// A new self-signed certificate over a new reference to the key; the common name tells certificates apart.
X509* NewSelfSignedCertificate(EVP_PKEY* key, const std::string& commonName);

Korvane::Helpers::Crypto::X509Private MakeRsaCertificate(const std::string& commonName);
Korvane::Helpers::Crypto::X509Private MakeEcCertificate(const std::string& commonName);

std::string GetDer(X509* certificate);
// The private key as unencrypted PEM text.
std::string GetPrivateKeyPem(EVP_PKEY* key);
// A PKCS#12 bundle of the certificate and its key, as DER bytes.
std::string GetPkcs12(EVP_PKEY* key, X509* certificate, const char* password);

} // namespace KorvaneTest
