#pragma once

#include <Korvane/Crypto.h>

#include <wx/string.h>

#include <string>

namespace KorvaneSsl {

enum class GenerationKind
{
    Certificate,
    Request
};

// What the new-certificate dialog collected, as ASCII fields.
struct GenerationInput
{
    int keySize = 2048;
    Korvane::Helpers::Crypto::CertificateName subject;
    std::string issuerCommonName;
    // The content of the chosen signing-key file; empty for none. Never logged.
    std::string signingKey;
};

// The generator's result: both PEM texts, or the error text alone.
struct GenerationOutput
{
    wxString privateKey;
    wxString certificate;
    wxString error;

    bool Succeeded() const { return error.empty(); }
};

// 512, 1024, 2048, 4096 and 8192 stay; anything else becomes 2048 after "Unknown SSL certificate key size:
// %1%, %2% will be used." in the toolkit's error log.
int ChooseKeySize(int requested);

// The generation itself, on the calling thread (OpenSSL's error queue is per thread): never throws, and
// never gives success without both texts.
GenerationOutput Generate(GenerationKind kind, const GenerationInput& input);

// "Could not generate SSL Certificate: %s." or "Could not generate Certificate Signing Request: %s.".
wxString DescribeFailure(GenerationKind kind, const wxString& error);

} // namespace KorvaneSsl
