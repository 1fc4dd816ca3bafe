#include "TestCertificates.h"

#include <Korvane/Crypto.h>

#include <gtest/gtest.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <cstring>
#include <sstream>
#include <string>

using Korvane::Helpers::Crypto::Exception;
using Korvane::Helpers::Crypto::Key;
using Korvane::Helpers::Crypto::OpenSslException;
using Korvane::Helpers::Crypto::X509Private;
using Korvane::Helpers::Crypto::X509Shared;

namespace {

const unsigned char* Bytes(const std::string& text)
{
    return reinterpret_cast<const unsigned char*>(text.data());
}

std::string ExportPkcs12(const X509Private& certificate, const char* password, const char* friendlyName = "")
{
    std::ostringstream out;
    certificate.ExportPkcs12(out, password, friendlyName);
    return out.str();
}

bool HasLibrary(const OpenSslException& error, int library)
{
    for (uint32_t code : error.GetCodes()) {
        if (ERR_GET_LIB(code) == library)
            return true;
    }
    return false;
}

OpenSslException ReadFailure(const std::string& bytes)
{
    try {
        X509Shared certificate(Bytes(bytes), bytes.size());
    } catch (const OpenSslException& error) {
        return error;
    }
    throw std::runtime_error("the bytes were read as a certificate");
}

} // namespace

TEST(CryptoCertificate, PemAndDerFormsReadToTheSameCertificate)
{
    const X509Private source = KorvaneTest::MakeRsaCertificate("forms");
    const std::string der = KorvaneTest::GetDer(source.Get());
    const std::string pem = source.GetPem();
    ASSERT_EQ(0u, pem.find("-----BEGIN CERTIFICATE-----\n"));

    const X509Shared fromPem(Bytes(pem), pem.size());
    const X509Shared fromDer(Bytes(der), der.size());
    EXPECT_EQ(der, KorvaneTest::GetDer(fromPem.Get()));
    EXPECT_EQ(der, KorvaneTest::GetDer(fromDer.Get()));

    std::ostringstream exported;
    fromDer.ExportPem(exported);
    EXPECT_EQ(pem, exported.str());
}

TEST(CryptoCertificate, BytesThatAreNoCertificateThrowFromTheChosenDecoder)
{
    const std::string boundary = "-----BEGIN CERTIFICATE-----";
    std::string otherTwentySeventh = boundary + "\nMIIB";
    otherTwentySeventh[26] = '*';
    const struct
    {
        std::string bytes;
        int library;
    } cases[] = {
        {"", ERR_LIB_PEM},
        {boundary.substr(0, 26), ERR_LIB_PEM},
        {boundary + "\nnot base64\n-----END CERTIFICATE-----\n", ERR_LIB_PEM},
        {otherTwentySeventh, ERR_LIB_ASN1},
        {std::string("\x30\x82\x7f\x13\xff\x00\x42random", 14), ERR_LIB_ASN1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const OpenSslException error = ReadFailure(c.bytes);
        EXPECT_TRUE(HasLibrary(error, c.library)) << error.what();
        EXPECT_NE(0u, std::strlen(error.what()));
    }
    EXPECT_EQ(0u, ERR_peek_error());
}

TEST(CryptoCertificate, CopyIsIndependentOfItsSource)
{
    X509Shared* copy = nullptr;
    std::string der;
    {
        const X509Private source = KorvaneTest::MakeRsaCertificate("copy");
        der = KorvaneTest::GetDer(source.Get());
        copy = new X509Shared(source);
        EXPECT_NE(source.Get(), copy->Get());
    }
    EXPECT_EQ(der, KorvaneTest::GetDer(copy->Get()));
    delete copy;
}

TEST(CryptoPkcs12, ExportAndImportKeepCertificateAndKey)
{
    const X509Private source = KorvaneTest::MakeRsaCertificate("pkcs12");
    for (const char* friendlyName : {"", "friendly"}) {
        SCOPED_TRACE(friendlyName);
        const std::string bytes = ExportPkcs12(source, "pass phrase", friendlyName);
        const Korvane::UniquePtr<X509Private> imported = X509Private::ImportPkcs12(Bytes(bytes), bytes.size(), "pass phrase");
        EXPECT_EQ(KorvaneTest::GetDer(source.Get()), KorvaneTest::GetDer(imported->Get()));
        EXPECT_EQ(1, EVP_PKEY_eq(source.GetKey().Get(), imported->GetKey().Get()));
        EXPECT_FALSE(imported->GetKey().IsPublicOnly());
    }
}

TEST(CryptoPkcs12, EcKeysExportAndImportToo)
{
    const X509Private source = KorvaneTest::MakeEcCertificate("ec");
    const std::string bytes = ExportPkcs12(source, "p");
    const Korvane::UniquePtr<X509Private> imported = X509Private::ImportPkcs12(Bytes(bytes), bytes.size(), "p");
    EXPECT_EQ(1, EVP_PKEY_eq(source.GetKey().Get(), imported->GetKey().Get()));
}

TEST(CryptoPkcs12, WrongPasswordAndGarbageThrowWithOpenSslsText)
{
    const X509Private source = KorvaneTest::MakeRsaCertificate("wrong");
    const std::string bytes = ExportPkcs12(source, "right");
    try {
        X509Private::ImportPkcs12(Bytes(bytes), bytes.size(), "wrong");
        FAIL() << "a wrong password was accepted";
    } catch (const OpenSslException& error) {
        EXPECT_TRUE(HasLibrary(error, ERR_LIB_PKCS12)) << error.what();
        EXPECT_NE(std::string::npos, std::string(error.what()).find("mac verify failure")) << error.what();
    }
    const std::string garbage = "not a PKCS#12 structure";
    try {
        X509Private::ImportPkcs12(Bytes(garbage), garbage.size(), "right");
        FAIL() << "garbage was accepted";
    } catch (const OpenSslException& error) {
        ASSERT_GT(error.GetCodes().size(), 1u) << error.what();
        EXPECT_NE(std::string::npos, std::string(error.what()).find("; error:")) << error.what();
    }
    EXPECT_EQ(0u, ERR_peek_error());
}

// Older tools protect keys with RC2 and 3DES, which only OpenSSL's legacy provider has.
TEST(CryptoPkcs12, LegacyEncryptedFilesImport)
{
    const X509Private source = KorvaneTest::MakeRsaCertificate("legacy");
    const std::string modern = ExportPkcs12(source, "p");
    X509Private::ImportPkcs12(Bytes(modern), modern.size(), "p");

    PKCS12* structure = PKCS12_create("p", nullptr, source.GetKey().Get(), source.Get(), nullptr,
        NID_pbe_WithSHA1And3_Key_TripleDES_CBC, NID_pbe_WithSHA1And40BitRC2_CBC, 0, 0, 0);
    ASSERT_NE(nullptr, structure) << OpenSslException().what();
    unsigned char* der = nullptr;
    const int length = i2d_PKCS12(structure, &der);
    PKCS12_free(structure);
    ASSERT_GT(length, 0);
    const std::string legacy(reinterpret_cast<char*>(der), static_cast<std::size_t>(length));
    OPENSSL_free(der);

    const Korvane::UniquePtr<X509Private> imported = X509Private::ImportPkcs12(Bytes(legacy), legacy.size(), "p");
    EXPECT_EQ(KorvaneTest::GetDer(source.Get()), KorvaneTest::GetDer(imported->Get()));
}

TEST(CryptoPrivate, CopyOfRsaCertificateOutlivesItsSource)
{
    X509Private* source = new X509Private(KorvaneTest::MakeRsaCertificate("private copy"));
    const std::string der = KorvaneTest::GetDer(source->Get());
    {
        const X509Private copy(*source);
        EXPECT_NE(source->GetKey().Get(), copy.GetKey().Get());
        EXPECT_EQ(1, EVP_PKEY_eq(source->GetKey().Get(), copy.GetKey().Get()));
    }
    EXPECT_FALSE(ExportPkcs12(*source, "p").empty());
    const X509Private copy(*source);
    delete source;
    EXPECT_EQ(der, KorvaneTest::GetDer(copy.Get()));
    EXPECT_FALSE(ExportPkcs12(copy, "p").empty());
}

TEST(CryptoPrivate, CopyOfOtherAlgorithmsIsRefused)
{
    const X509Private source = KorvaneTest::MakeEcCertificate("ec copy");
    try {
        X509Private copy(source);
        FAIL() << "an EC key was copied";
    } catch (const OpenSslException&) {
        FAIL() << "the refusal must not look like an OpenSSL failure";
    } catch (const Exception& error) {
        EXPECT_STREQ("Wrong or unsupported algorithm type", error.what());
    }
}

TEST(CryptoPrivate, MadeFromKeyAloneOrWithCertificateBytes)
{
    const X509Private source = KorvaneTest::MakeRsaCertificate("parts");
    const Key key(source.GetKey());

    const X509Private empty(key);
    EXPECT_NE(key.Get(), empty.GetKey().Get());
    EXPECT_EQ(1, EVP_PKEY_eq(key.Get(), empty.GetKey().Get()));
    EXPECT_EQ(nullptr, X509_get_pubkey(empty.Get()));

    const std::string pem = source.GetPem();
    const X509Private joined(Bytes(pem), pem.size(), key);
    EXPECT_EQ(KorvaneTest::GetDer(source.Get()), KorvaneTest::GetDer(joined.Get()));
    EXPECT_EQ(1, EVP_PKEY_eq(key.Get(), joined.GetKey().Get()));
}

TEST(CryptoKey, PemRoundTripOfPrivateAndPublicParts)
{
    const Key privateKey(EVP_PKEY_dup(KorvaneTest::GetRsaKey()), false);
    const std::string privatePem = privateKey.GetPem();
    EXPECT_EQ(0u, privatePem.find("-----BEGIN RSA PRIVATE KEY-----\n"));
    const Key reread(privatePem);
    EXPECT_EQ(1, EVP_PKEY_eq(privateKey.Get(), reread.Get()));
    EXPECT_FALSE(reread.IsPublicOnly());

    const Key publicKey(EVP_PKEY_dup(KorvaneTest::GetRsaKey()), true);
    const Key publicCopy(publicKey);
    EXPECT_TRUE(publicCopy.IsPublicOnly());
    EXPECT_EQ(0u, publicCopy.GetPem().find("-----BEGIN PUBLIC KEY-----\n"));
    EXPECT_EQ(1, EVP_PKEY_eq(privateKey.Get(), publicCopy.Get()));
    // The copy really lost the private part: it cannot be written as a private key.
    const Key asPrivate(EVP_PKEY_dup(publicCopy.Get()), false);
    EXPECT_THROW(asPrivate.GetPem(), OpenSslException);
}

TEST(CryptoKey, EncryptedOrBrokenPemFailsWithoutPrompting)
{
    BIO* bio = BIO_new(BIO_s_mem());
    ASSERT_EQ(1, PEM_write_bio_PrivateKey(bio, KorvaneTest::GetRsaKey(), EVP_aes_128_cbc(),
                     reinterpret_cast<const unsigned char*>("secret"), 6, nullptr, nullptr));
    char* data = nullptr;
    const std::string encrypted(data, static_cast<std::size_t>(BIO_get_mem_data(bio, &data)));
    BIO_free(bio);

    for (const std::string& pem : {encrypted, std::string("-----BEGIN PRIVATE KEY-----\n"), std::string()}) {
        EXPECT_THROW(Key key(pem), OpenSslException);
    }
    EXPECT_EQ(0u, ERR_peek_error());
}

TEST(CryptoError, ConnectionClearingErrorIsDroppedAndTheRestJoined)
{
    ERR_raise(ERR_LIB_SSL, ERR_R_INTERNAL_ERROR);
    const OpenSslException onlyDropped;
    EXPECT_TRUE(onlyDropped.GetCodes().empty());
    EXPECT_STREQ("", onlyDropped.what());

    ERR_raise(ERR_LIB_PEM, PEM_R_NO_START_LINE);
    ERR_raise(ERR_LIB_SSL, ERR_R_INTERNAL_ERROR);
    ERR_raise(ERR_LIB_ASN1, ERR_R_MALLOC_FAILURE);
    const OpenSslException two;
    ASSERT_EQ(2u, two.GetCodes().size());
    EXPECT_EQ(ERR_LIB_PEM, ERR_GET_LIB(two.GetCodes()[0]));
    const std::string text = two.what();
    const std::size_t separator = text.find("; ");
    ASSERT_NE(std::string::npos, separator) << text;
    EXPECT_NE(std::string::npos, text.find("no start line")) << text;
    EXPECT_EQ(std::string::npos, text.find("; ", separator + 2)) << text;
    EXPECT_EQ(0u, ERR_peek_error());
}

TEST(CryptoError, LongQueuesAreCutToTheBuffer)
{
    for (int i = 0; i < 12; ++i)
        ERR_raise_data(ERR_LIB_PKCS12, PKCS12_R_MAC_VERIFY_FAILURE, "%s", std::string(100, 'x').c_str());
    ERR_raise(ERR_LIB_PEM, PEM_R_NO_START_LINE);
    const OpenSslException error;
    const std::string text = error.what();
    EXPECT_LE(text.size(), 359u);
    EXPECT_GE(text.size(), 300u);
    EXPECT_EQ(0u, text.find(OpenSslException(error).what()));
    EXPECT_EQ(std::string::npos, text.find("no start line"));
}
