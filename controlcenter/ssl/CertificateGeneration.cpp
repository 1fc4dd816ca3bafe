/*
 * Generates an RSA key pair and, with it, either a certificate or a signing request, as PEM texts.
 * Generate loads the optional signing key, leaves the OpenSSL work to GenerateTexts and turns
 * exceptions into an error text. The caller can put that text into the sentence DescribeFailure
 * gives.
 */
#include "CertificateGeneration.h"

#include "CertificateTexts.h"

#include <Korvane/Crypto.h>

#include <wx/log.h>

#include <memory>

namespace KorvaneSsl {

namespace {

using namespace Korvane::Helpers::Crypto;

const int kDefaultKeySize = 2048;

wxString Fill(const char* pattern, const wxString& value)
{
    // The marker is replaced rather than formatted, so a "%" inside the value has no special
    // meaning.
    wxString text = wxString::FromUTF8(pattern);
    text.Replace("%1%", value);
    return text;
}

// Everything after the signing key is loaded; OpenSSL's failures arrive as Crypto::Exception.
void GenerateTexts(GenerationKind kind, const GenerationInput& input, const Key* signingKey, GenerationOutput& output)
{
    const KeyPair pair = GenerateRsaKeyPair(input.keySize);
    // Without a signing key the new pair's own private key signs.
    const Key& signer = signingKey != nullptr ? *signingKey : pair.GetPrivate();
    const CertificateName& subject = input.subject;
    std::string result;
    if (kind == GenerationKind::Certificate) {
        // The issuer shares every subject field except the common name, which has its own input.
        CertificateName issuer = subject;
        issuer.commonName = input.issuerCommonName;
        result = CreateCertificate(pair.GetPrivate(), pair, signer, issuer, subject)->GetPem();
    } else {
        result = X509Request(pair, signer, subject).GetPem();
    }
    // Stored only once the certificate or request exists, so an exception above leaves both texts
    // empty.
    output.privateKey = FromPemBytes(pair.GetPrivate().GetPem());
    output.certificate = FromPemBytes(result);
}

// OpenSSL may leave its queue empty; the text must never be empty, or a failure would read as success.
wxString WhatOf(const std::exception& error)
{
    const wxString text = wxString::FromUTF8(error.what());
    return text.empty() ? wxString("unknown error") : text;
}

} // namespace

int ChooseKeySize(int requested)
{
    // Only an exact match counts, with no rounding to a neighbour: 3000 gives 2048, not 4096.
    for (const int offered : {512, 1024, 2048, 4096, 8192}) {
        if (requested == offered)
            return requested;
    }
    wxString text = wxString::FromUTF8("Unknown SSL certificate key size: %1%, %2% will be used.");
    text.Replace("%1%", wxString::Format("%d", requested));
    text.Replace("%2%", wxString::Format("%d", kDefaultKeySize));
    wxLogError("%s", text);
    return kDefaultKeySize;
}

GenerationOutput Generate(GenerationKind kind, const GenerationInput& input)
{
    GenerationOutput output;
    const bool isCertificate = kind == GenerationKind::Certificate;
    std::unique_ptr<Key> signingKey;
    if (!input.signingKey.empty()) {
        // Loading the key before the slow pair generation makes a bad file fail at once, with a
        // message of its own.
        try {
            signingKey.reset(new Key(input.signingKey));
        } catch (const std::exception& error) {
            output.error = isCertificate
                ? Fill("Could not load sign key: %1%. Please check the file format.", WhatOf(error))
                : wxString::FromUTF8("Could not load sign key. Please check the file format.");
            return output;
        }
    }
    try {
        GenerateTexts(kind, input, signingKey.get(), output);
    } catch (const std::exception& error) {
        output.error = isCertificate ? Fill("Could not generate new SSL certificate: %1%.", WhatOf(error)) : WhatOf(error);
    } catch (...) {
        output.error = isCertificate ? Fill("Could not generate new SSL certificate: %1%.", "unknown error")
                                     : wxString::FromUTF8("unknown error");
    }
    // Succeeded looks at the error alone, so a missing text has to become an error here.
    if (output.error.empty() && (output.privateKey.empty() || output.certificate.empty()))
        output.error = "The generation gave no result";
    // If the private key was stored but the certificate text came out empty, the key is dropped
    // here and does not travel with an error.
    if (!output.error.empty()) {
        output.privateKey.clear();
        output.certificate.clear();
    }
    return output;
}

wxString DescribeFailure(GenerationKind kind, const wxString& error)
{
    return wxString::Format(kind == GenerationKind::Certificate ? "Could not generate SSL Certificate: %s."
                                                                : "Could not generate Certificate Signing Request: %s.",
                            error);
}

} // namespace KorvaneSsl
