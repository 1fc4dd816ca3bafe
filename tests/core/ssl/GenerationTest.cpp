#include "ServiceProcess.h"
#include "TempFolder.h"

#include <Korvane/Crypto.h>

#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace Korvane::Helpers::Crypto;
using KorvaneTest::ReadFile;
using KorvaneTest::ServiceProcess;
using KorvaneTest::TempFolder;

namespace {

using BigNumber = std::unique_ptr<BIGNUM, decltype(&BN_free)>;

BigNumber RsaParameter(EVP_PKEY* key, const char* name)
{
    BIGNUM* value = nullptr;
    EVP_PKEY_get_bn_param(key, name, &value);
    return BigNumber(value, &BN_free);
}

void ExpectPairOfBits(const KeyPair& pair, int bits)
{
    EXPECT_TRUE(pair.GetPublic().IsPublicOnly());
    EXPECT_FALSE(pair.GetPrivate().IsPublicOnly());
    EXPECT_EQ(bits, EVP_PKEY_get_bits(pair.GetPrivate().Get()));
    EXPECT_EQ(bits, EVP_PKEY_get_bits(pair.GetPublic().Get()));
    const BigNumber exponent = RsaParameter(pair.GetPublic().Get(), OSSL_PKEY_PARAM_RSA_E);
    ASSERT_TRUE(exponent);
    EXPECT_TRUE(BN_is_word(exponent.get(), 65537));
    EXPECT_FALSE(RsaParameter(pair.GetPublic().Get(), OSSL_PKEY_PARAM_RSA_D)) << "the public key has a private part";
    EXPECT_TRUE(RsaParameter(pair.GetPrivate().Get(), OSSL_PKEY_PARAM_RSA_D));
    EXPECT_EQ(0, BN_cmp(RsaParameter(pair.GetPublic().Get(), OSSL_PKEY_PARAM_RSA_N).get(),
                        RsaParameter(pair.GetPrivate().Get(), OSSL_PKEY_PARAM_RSA_N).get()));
}

// One key pair for the tests that only need some key.
const KeyPair& SharedPair()
{
    static const KeyPair pair = GenerateRsaKeyPair(2048);
    return pair;
}

const KeyPair& OtherPair()
{
    static const KeyPair pair = GenerateRsaKeyPair(2048);
    return pair;
}

CertificateName FullName(const std::string& commonName)
{
    CertificateName name;
    name.commonName = commonName;
    name.organization = "Org";
    name.organizationUnit = "Unit";
    name.city = "Town";
    name.stateOrProvince = "State";
    name.country = "DE";
    return name;
}

std::string OneLine(const X509_NAME* name)
{
    char text[512];
    X509_NAME_oneline(name, text, sizeof(text));
    return text;
}

std::vector<std::string> ExtensionsOf(const X509* certificate)
{
    std::vector<std::string> found;
    for (int index = 0; index < X509_get_ext_count(certificate); ++index) {
        X509_EXTENSION* extension = X509_get_ext(certificate, index);
        found.push_back(std::string(OBJ_nid2sn(OBJ_obj2nid(X509_EXTENSION_get_object(extension)))) +
                        (X509_EXTENSION_get_critical(extension) ? " critical" : ""));
    }
    return found;
}

int RunOpenSsl(const std::vector<std::string>& arguments, const std::string& output)
{
    ServiceProcess process("/usr/bin/openssl", arguments, output);
    return process.WaitForExit(30);
}

void WriteFile(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

} // namespace

TEST(CryptoGeneration, RsaKeyPairsHaveTheirSizeExponentAndOneModulus)
{
    for (const int bits : {2048, 4096}) {
        SCOPED_TRACE(bits);
        ExpectPairOfBits(GenerateRsaKeyPair(bits), bits);
    }
}

TEST(CryptoGeneration, KeyPemsUseTheTraditionalAndPublicFormsAndReadBack)
{
    const KeyPair& pair = SharedPair();
    const std::string pem = pair.GetPrivate().GetPem();
    EXPECT_EQ(0u, pem.find("-----BEGIN RSA PRIVATE KEY-----\n"));
    EXPECT_EQ(0u, pair.GetPublic().GetPem().find("-----BEGIN PUBLIC KEY-----\n"));
    const Key read(pem);
    EXPECT_EQ(0, BN_cmp(RsaParameter(read.Get(), OSSL_PKEY_PARAM_RSA_N).get(),
                        RsaParameter(pair.GetPrivate().Get(), OSSL_PKEY_PARAM_RSA_N).get()));
}

TEST(CryptoGeneration, SerialNumbersHaveExactly64BitsWithTheTopOneSet)
{
    for (int run = 0; run < 1000; ++run) {
        std::unique_ptr<ASN1_INTEGER, decltype(&ASN1_INTEGER_free)> serial(CreateSerialNumber(), &ASN1_INTEGER_free);
        BigNumber number(ASN1_INTEGER_to_BN(serial.get(), nullptr), &BN_free);
        ASSERT_EQ(64, BN_num_bits(number.get())) << run;
        ASSERT_FALSE(BN_is_negative(number.get()));
    }
}

TEST(CryptoGeneration, SelfSignedCertificateFollowsTheRecipe)
{
    const KeyPair& pair = SharedPair();
    const auto certificate =
        CreateCertificate(pair.GetPrivate(), pair, pair.GetPrivate(), FullName("Issuer"), FullName("Subject"));
    X509* x509 = certificate->Get();
    EXPECT_EQ(X509_VERSION_3, X509_get_version(x509));
    EXPECT_EQ(NID_sha256WithRSAEncryption, X509_get_signature_nid(x509));
    EXPECT_EQ("/CN=Issuer/O=Org/OU=Unit/L=Town/ST=State/C=DE", OneLine(X509_get_issuer_name(x509)));
    EXPECT_EQ("/CN=Subject/O=Org/OU=Unit/L=Town/ST=State/C=DE", OneLine(X509_get_subject_name(x509)));
    int days = 0;
    int seconds = 0;
    ASSERT_EQ(1, ASN1_TIME_diff(&days, &seconds, X509_get0_notBefore(x509), X509_get0_notAfter(x509)));
    EXPECT_EQ(2147483647LL, int64_t(days) * 86400 + seconds);
    BigNumber serial(ASN1_INTEGER_to_BN(X509_get0_serialNumber(x509), nullptr), &BN_free);
    EXPECT_EQ(64, BN_num_bits(serial.get()));
    EXPECT_EQ(1, X509_verify(x509, pair.GetPublic().Get()));
    EXPECT_EQ(1, EVP_PKEY_eq(certificate->GetKey().Get(), pair.GetPrivate().Get())) << "carries the subject's key";
    EXPECT_FALSE(certificate->GetKey().IsPublicOnly());
    EXPECT_EQ(0u, certificate->GetPem().find("-----BEGIN CERTIFICATE-----\n"));
}

TEST(CryptoGeneration, EmptyNamesLeaveTheirPartsOutAndKeepTheFourExtensions)
{
    const KeyPair& pair = SharedPair();
    CertificateName partial;
    partial.organization = "Only Org";
    partial.country = "FR";
    const struct
    {
        CertificateName name;
        const char* expected;
    } rows[] = {{CertificateName(), ""}, {partial, "/O=Only Org/C=FR"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.expected);
        const auto certificate = CreateCertificate(pair.GetPrivate(), pair, pair.GetPrivate(), row.name, row.name);
        EXPECT_EQ(row.expected, OneLine(X509_get_subject_name(certificate->Get())));
        EXPECT_EQ(X509_NAME_entry_count(X509_get_subject_name(certificate->Get())),
                  X509_NAME_entry_count(X509_get_issuer_name(certificate->Get())));
        EXPECT_EQ((std::vector<std::string>{"basicConstraints critical", "keyUsage critical", "subjectKeyIdentifier",
                                            "nsCertType"}),
                  ExtensionsOf(certificate->Get()));
    }
    const auto empty =
        CreateCertificate(pair.GetPrivate(), pair, pair.GetPrivate(), CertificateName(), CertificateName());
    EXPECT_EQ(0, X509_NAME_entry_count(X509_get_subject_name(empty->Get())));
    EXPECT_EQ(0, X509_NAME_entry_count(X509_get_issuer_name(empty->Get())));
}

TEST(CryptoGeneration, TheExtensionsCarryTheirValues)
{
    const KeyPair& pair = SharedPair();
    const auto certificate =
        CreateCertificate(pair.GetPrivate(), pair, pair.GetPrivate(), FullName("x"), FullName("x"));
    X509* x509 = certificate->Get();
    EXPECT_TRUE(X509_check_ca(x509) >= 1);
    const uint32_t usage = X509_get_key_usage(x509);
    EXPECT_EQ(uint32_t(KU_NON_REPUDIATION | KU_DIGITAL_SIGNATURE | KU_KEY_ENCIPHERMENT | KU_DATA_ENCIPHERMENT |
                       KU_KEY_CERT_SIGN | KU_CRL_SIGN),
              usage);
    EXPECT_NE(nullptr, X509_get0_subject_key_id(x509));
    std::unique_ptr<ASN1_BIT_STRING, decltype(&ASN1_BIT_STRING_free)> type(
        static_cast<ASN1_BIT_STRING*>(X509_get_ext_d2i(x509, NID_netscape_cert_type, nullptr, nullptr)),
        &ASN1_BIT_STRING_free);
    ASSERT_TRUE(type);
    EXPECT_TRUE(ASN1_BIT_STRING_get_bit(type.get(), 0)) << "client";
    EXPECT_TRUE(ASN1_BIT_STRING_get_bit(type.get(), 1)) << "server";
    EXPECT_TRUE(ASN1_BIT_STRING_get_bit(type.get(), 5)) << "sslCA";
}

TEST(CryptoGeneration, OpenSslVerifiesTheSelfSignedCertificateWithItsOwnSignature)
{
    TempFolder temp;
    const KeyPair& pair = SharedPair();
    const auto certificate =
        CreateCertificate(pair.GetPrivate(), pair, pair.GetPrivate(), FullName("Self"), FullName("Self"));
    WriteFile(temp.Child("c.pem"), certificate->GetPem());
    EXPECT_EQ(0, RunOpenSsl({"verify", "-check_ss_sig", "-CAfile", temp.Child("c.pem"), temp.Child("c.pem")},
                            temp.Child("out")))
        << ReadFile(temp.Child("out"));
}

TEST(CryptoGeneration, AKeySignedCertificateVerifiesOnlyWithTheSigningKeyAndKeepsIssuerEqualToSubject)
{
    TempFolder temp;
    const KeyPair& subject = SharedPair();
    const KeyPair& signer = OtherPair();
    const auto certificate =
        CreateCertificate(subject.GetPrivate(), subject, signer.GetPrivate(), FullName("Same"), FullName("Same"));
    EXPECT_EQ(1, X509_verify(certificate->Get(), signer.GetPublic().Get()));
    EXPECT_NE(1, X509_verify(certificate->Get(), subject.GetPublic().Get()));
    EXPECT_EQ(0, X509_NAME_cmp(X509_get_issuer_name(certificate->Get()), X509_get_subject_name(certificate->Get())));
    WriteFile(temp.Child("c.pem"), certificate->GetPem());
    EXPECT_NE(0, RunOpenSsl({"verify", "-check_ss_sig", "-CAfile", temp.Child("c.pem"), temp.Child("c.pem")},
                            temp.Child("out")))
        << "its self-signature does not hold";
}

TEST(CryptoGeneration, RequestsAreVersionOneWithTwoExtensionsAndVerify)
{
    TempFolder temp;
    const KeyPair& pair = SharedPair();
    const X509Request request(pair, pair.GetPrivate(), FullName("Requester"));
    EXPECT_EQ(0, X509_REQ_get_version(request.Get()));
    EXPECT_EQ("/CN=Requester/O=Org/OU=Unit/L=Town/ST=State/C=DE", OneLine(X509_REQ_get_subject_name(request.Get())));
    EXPECT_EQ(NID_sha256WithRSAEncryption, X509_REQ_get_signature_nid(request.Get()));
    STACK_OF(X509_EXTENSION)* extensions = X509_REQ_get_extensions(request.Get());
    ASSERT_EQ(2, sk_X509_EXTENSION_num(extensions));
    X509_EXTENSION* usage = sk_X509_EXTENSION_value(extensions, 0);
    EXPECT_EQ(NID_key_usage, OBJ_obj2nid(X509_EXTENSION_get_object(usage)));
    EXPECT_TRUE(X509_EXTENSION_get_critical(usage));
    EXPECT_EQ(NID_netscape_cert_type, OBJ_obj2nid(X509_EXTENSION_get_object(sk_X509_EXTENSION_value(extensions, 1))));
    sk_X509_EXTENSION_pop_free(extensions, X509_EXTENSION_free);
    EXPECT_EQ(1, X509_REQ_verify(request.Get(), pair.GetPublic().Get()));

    const std::string pem = request.GetPem();
    EXPECT_EQ(0u, pem.find("-----BEGIN CERTIFICATE REQUEST-----\n"));
    WriteFile(temp.Child("r.csr"), pem);
    EXPECT_EQ(0, RunOpenSsl({"req", "-verify", "-noout", "-in", temp.Child("r.csr")}, temp.Child("out")))
        << ReadFile(temp.Child("out"));
}

TEST(CryptoGeneration, ARequestSignedByAnotherKeyVerifiesWithThatKey)
{
    const X509Request request(SharedPair(), OtherPair().GetPrivate(), FullName("Other"));
    EXPECT_EQ(1, X509_REQ_verify(request.Get(), OtherPair().GetPublic().Get()));
    EXPECT_NE(1, X509_REQ_verify(request.Get(), SharedPair().GetPublic().Get()));
}

TEST(CryptoGeneration, AOneLetterCountryFailsWithOpenSslsText)
{
    const KeyPair& pair = SharedPair();
    CertificateName name;
    name.country = "D";
    try {
        CreateCertificate(pair.GetPrivate(), pair, pair.GetPrivate(), name, name);
        FAIL() << "no exception";
    } catch (const OpenSslException& error) {
        EXPECT_NE(std::string::npos, std::string(error.what()).find("string too short")) << error.what();
    }
    EXPECT_THROW(X509Request(pair, pair.GetPrivate(), name), OpenSslException);
}
