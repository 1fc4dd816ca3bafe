#include "CertificateGeneration.h"
#include "CertificateTexts.h"
#include "GeneratorThread.h"

#include "SslTestLog.h"

#include <Korvane/Crypto.h>

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace KorvaneSsl;
using Korvane::Helpers::Crypto::GenerateRsaKeyPair;
using Korvane::Helpers::Crypto::Key;
using Korvane::Helpers::Crypto::X509Shared;

namespace {

GenerationInput NamedInput()
{
    GenerationInput input;
    input.subject.commonName = "Gateway";
    input.issuerCommonName = "Gateway";
    input.subject.organization = "Org";
    input.subject.country = "DE";
    return input;
}

const std::string& SigningKeyPem()
{
    static const std::string pem = GenerateRsaKeyPair(2048).GetPrivate().GetPem();
    return pem;
}

std::string EncryptedKeyPem()
{
    const Key key(SigningKeyPem());
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    char passphrase[] = "secret";
    PEM_write_bio_PrivateKey(bio.get(), key.Get(), EVP_aes_256_cbc(), nullptr, 0, nullptr, passphrase);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(length));
}

X509Shared CertificateOf(const GenerationOutput& output)
{
    const std::string pem = ToPemBytes(output.certificate);
    return X509Shared(reinterpret_cast<const unsigned char*>(pem.data()), pem.size());
}

} // namespace

TEST(SslKeySize, TheOfferedSizesStayAndOthersBecome2048WithTheMessage)
{
    const struct
    {
        int requested;
        int used;
        const char* message;
    } rows[] = {{512, 512, nullptr},
                {1024, 1024, nullptr},
                {2048, 2048, nullptr},
                {4096, 4096, nullptr},
                {8192, 8192, nullptr},
                {3000, 2048, "Unknown SSL certificate key size: 3000, 2048 will be used."},
                {0, 2048, "Unknown SSL certificate key size: 0, 2048 will be used."}};
    for (const auto& row : rows) {
        WxLogCapture log;
        EXPECT_EQ(row.used, ChooseKeySize(row.requested)) << row.requested;
        if (row.message == nullptr) {
            EXPECT_TRUE(log.Lines().empty()) << row.requested;
        } else {
            ASSERT_EQ(1u, log.Lines().size()) << row.requested;
            EXPECT_EQ(wxLOG_Error, log.Lines()[0].level);
            EXPECT_EQ(row.message, KorvaneTest::MessageOf(log.Lines()[0]));
        }
    }
}

TEST(SslGeneration, ACertificateOfTheReplacedKeySizeIsSelfSignedWithIssuerFromTheInput)
{
    WxLogCapture log;
    GenerationInput input = NamedInput();
    input.keySize = ChooseKeySize(3000);
    input.issuerCommonName = "Issuer";
    const GenerationOutput output = Generate(GenerationKind::Certificate, input);
    ASSERT_TRUE(output.Succeeded()) << output.error;
    EXPECT_TRUE(output.privateKey.StartsWith("-----BEGIN RSA PRIVATE KEY-----\n"));
    EXPECT_TRUE(output.certificate.StartsWith("-----BEGIN CERTIFICATE-----\n"));
    const Key key(ToPemBytes(output.privateKey));
    EXPECT_EQ(2048, EVP_PKEY_get_bits(key.Get()));
    const X509Shared certificate = CertificateOf(output);
    EXPECT_EQ(1, X509_verify(certificate.Get(), key.Get()));
    char issuer[256];
    X509_NAME_oneline(X509_get_issuer_name(certificate.Get()), issuer, sizeof(issuer));
    EXPECT_STREQ("/CN=Issuer/O=Org/C=DE", issuer);
    EXPECT_EQ(1, EVP_PKEY_eq(X509_get0_pubkey(certificate.Get()), key.Get()));
}

TEST(SslGeneration, ASigningKeySignsCertificatesAndRequests)
{
    GenerationInput input = NamedInput();
    input.signingKey = SigningKeyPem();
    const Key signer(SigningKeyPem());
    const GenerationOutput certificate = Generate(GenerationKind::Certificate, input);
    ASSERT_TRUE(certificate.Succeeded()) << certificate.error;
    EXPECT_EQ(1, X509_verify(CertificateOf(certificate).Get(), signer.Get()));

    const GenerationOutput request = Generate(GenerationKind::Request, input);
    ASSERT_TRUE(request.Succeeded()) << request.error;
    EXPECT_TRUE(request.certificate.StartsWith("-----BEGIN CERTIFICATE REQUEST-----\n"));
    const std::string pem = ToPemBytes(request.certificate);
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
    std::unique_ptr<X509_REQ, decltype(&X509_REQ_free)> parsed(PEM_read_bio_X509_REQ(bio.get(), nullptr, nullptr, nullptr),
                                                               &X509_REQ_free);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(1, X509_REQ_verify(parsed.get(), signer.Get()));
}

TEST(SslGeneration, FailuresCarryTheirTextsAndNoResult)
{
    GenerationInput notPem = NamedInput();
    notPem.signingKey = "this is no key";
    GenerationInput encrypted = NamedInput();
    encrypted.signingKey = EncryptedKeyPem();
    GenerationInput oneLetterCountry = NamedInput();
    oneLetterCountry.subject.country = "D";
    const struct
    {
        const char* name;
        GenerationKind kind;
        const GenerationInput& input;
        const char* start;
        const char* inside;
        const char* described;
    } rows[] = {
        {"no PEM key, certificate", GenerationKind::Certificate, notPem, "Could not load sign key: ",
         ". Please check the file format.", "Could not generate SSL Certificate: Could not load sign key: "},
        {"no PEM key, request", GenerationKind::Request, notPem, "Could not load sign key. Please check the file format.",
         "", "Could not generate Certificate Signing Request: Could not load sign key. Please check the file format.."},
        {"encrypted key", GenerationKind::Certificate, encrypted, "Could not load sign key: ", "Please check", ""},
        {"one-letter country, certificate", GenerationKind::Certificate, oneLetterCountry,
         "Could not generate new SSL certificate: ", "string too short", "Could not generate SSL Certificate: Could not"},
        {"one-letter country, request", GenerationKind::Request, oneLetterCountry, "", "string too short",
         "Could not generate Certificate Signing Request: "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const GenerationOutput output = Generate(row.kind, row.input);
        ASSERT_FALSE(output.Succeeded());
        EXPECT_TRUE(output.error.StartsWith(row.start)) << output.error;
        EXPECT_NE(wxNOT_FOUND, output.error.Find(row.inside)) << output.error;
        EXPECT_TRUE(DescribeFailure(row.kind, output.error).StartsWith(row.described));
        EXPECT_TRUE(output.privateKey.empty());
        EXPECT_TRUE(output.certificate.empty());
    }
}

TEST(SslGeneration, TheThreadIsPulsedUntilItEndsAndGivesTheResult)
{
    int pulses = 0;
    GenerationInput input = NamedInput();
    input.keySize = 4096;
    const GenerationOutput output = RunGeneratorThread(GenerationKind::Certificate, input, [&] { ++pulses; });
    ASSERT_TRUE(output.Succeeded()) << output.error;
    EXPECT_GT(pulses, 1);
    EXPECT_EQ(4096, EVP_PKEY_get_bits(Key(ToPemBytes(output.privateKey)).Get()));

    GenerationInput failing = NamedInput();
    failing.signingKey = "no key";
    EXPECT_TRUE(RunGeneratorThread(GenerationKind::Request, failing, nullptr)
                    .error.StartsWith("Could not load sign key."));
}

// OpenSSL would ask for a pass phrase on the controlling terminal; the generator never lets it.
TEST(SslGeneration, AnEncryptedSigningKeyFailsWithoutPromptingOnATerminal)
{
    GenerationInput input = NamedInput();
    input.signingKey = EncryptedKeyPem();
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(0, grantpt(master));
    ASSERT_EQ(0, unlockpt(master));
    const std::string slave = ptsname(master);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(20);
        setsid();
        const int terminal = open(slave.c_str(), O_RDWR);
        if (terminal < 0)
            _exit(3);
        dup2(terminal, 0);
        dup2(terminal, 1);
        const GenerationOutput output = Generate(GenerationKind::Request, input);
        _exit(output.error == "Could not load sign key. Please check the file format." ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    close(master);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << ": it waited for a pass phrase";
    EXPECT_EQ(0, WEXITSTATUS(status));
}
