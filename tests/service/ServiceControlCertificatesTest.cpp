// Certificates made here, installed through the protocol, listed and read back with the fields OpenSSL
// reads from them, and deleted.

#include "ServiceControlSupport.h"
#include "ServiceInstance.h"
#include "TestCertificates.h"

#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <ctime>
#include <map>

using namespace KorvaneTest;

namespace {

// A certificate with every subject field the record carries, signed again after they were added.
X509* NewDetailedCertificate(EVP_PKEY* key, const std::string& commonName)
{
    // The caller owns the result and frees it with X509_free.
    X509* certificate = NewSelfSignedCertificate(key, commonName);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 0x1234ABCD);
    // This points into the certificate itself, so the entries added below change its subject in
    // place.
    X509_NAME* name = X509_get_subject_name(certificate);
    const std::pair<const char*, const char*> fields[] = {
        {"O", "Organisation é"}, {"OU", "Unit"}, {"L", "Zürich"}, {"ST", "State"}, {"C", "CH"}};
    // The length -1 means the text ends at its zero byte, and the position -1 with set 0 appends
    // each field as an entry of its own. MBSTRING_UTF8 makes OpenSSL read é and ü as UTF-8 and not
    // as single bytes.
    for (const auto& field : fields)
        X509_NAME_add_entry_by_txt(name, field.first, MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(field.second), -1, -1, 0);
    // The issuer is copied only once the subject is complete, so both names stay equal as in any
    // self-signed certificate. Signing comes last because the signature covers the serial number
    // and both names; a later change would make it invalid.
    X509_set_issuer_name(certificate, name);
    X509_sign(certificate, key, EVP_sha256());
    return certificate;
}

std::vector<unsigned char> Bytes(const std::string& text)
{
    return std::vector<unsigned char>(text.begin(), text.end());
}

time_t NotAfter(X509* certificate)
{
    std::tm parts{};
    ASN1_TIME_to_tm(X509_get0_notAfter(certificate), &parts);
    // timegm takes the fields as UTC, as certificate times are, so the time zone of the machine
    // does not shift the result. mktime would read them as local time.
    return timegm(&parts);
}

// Returns the service's text, where an empty one means success. The start value makes sure that a
// reply which never sets the text is not taken for success.
std::wstring Import(ProtocolClient& call, const std::string& certificate, const std::string& key)
{
    std::wstring error = L"unanswered";
    EXPECT_EQ(call(soap_call_kors__ImportSslCertificateX509, Bytes(certificate), key, error), SOAP_OK) << call.Fault();
    return error;
}

} // namespace

TEST(ServiceControlCertificates, ImportListReadAndDelete)
{
    ServiceInstance service;
    ProtocolClient call(service.Endpoint());
    // The three certificates share one key, so a difference in isPrivate can come only from
    // whether a key was imported along with the certificate.
    EVP_PKEY* key = GetRsaKey();
    X509* shared = NewDetailedCertificate(key, "Shared é");
    X509* withKey = NewDetailedCertificate(key, "Private");
    X509* bundled = NewDetailedCertificate(key, "Bundled");

    EXPECT_EQ(Import(call, GetDer(shared), ""), L"");
    EXPECT_EQ(Import(call, GetDer(withKey), GetPrivateKeyPem(key)), L"");
    std::wstring error = L"unanswered";
    // The bundle carries certificate and key together, and its password has a non-ASCII letter, so
    // the import works only if the password's bytes arrive unchanged.
    ASSERT_EQ(call(soap_call_kors__ImportSslCertificatePkcs12, Bytes(GetPkcs12(key, bundled, "pässword")),
                   std::string("pässword"), error),
              SOAP_OK);
    EXPECT_EQ(error, L"");

    // Failures are texts for the user, not faults.
    EVP_PKEY* other = EVP_RSA_gen(2048);
    // The certificate is one that was already imported with its right key; only the freshly made
    // key is wrong here, so the text must come from comparing the two.
    EXPECT_EQ(Import(call, GetDer(withKey), GetPrivateKeyPem(other)), L"Private key does not match the certificate");
    EXPECT_NE(Import(call, "not a certificate", ""), L"");
    EXPECT_NE(Import(call, "", ""), L"");
    // A good bundle with a wrong password. The variable still holds the empty text of the
    // successful import, so the check below passes only if this reply sets it.
    ASSERT_EQ(call(soap_call_kors__ImportSslCertificatePkcs12, Bytes(GetPkcs12(key, bundled, "right")),
                   std::string("wrong"), error),
              SOAP_OK);
    EXPECT_NE(error, L"");

    kors__GetSslCertificatesResponse list;
    ASSERT_EQ(call(soap_call_kors__GetSslCertificates, list), SOAP_OK) << call.Fault();
    // Three good imports and four failed ones were sent, so a count of three also shows that a
    // failed import leaves nothing behind.
    ASSERT_EQ(list.getSslCertificatesResult.size(), 3u);
    // Keyed by common name because the order of the list is not part of what is tested.
    std::map<std::string, kors__SslCertificateShortInfo> byName;
    for (const kors__SslCertificateShortInfo& entry : list.getSslCertificatesResult)
        byName[entry.subjectCommonName] = entry;
    // This has to stop the test on failure: operator[] below would otherwise insert an empty
    // record and the checks would compare default values.
    ASSERT_EQ(byName.count("Shared é"), 1u) << "names travel as UTF-8 bytes";
    EXPECT_FALSE(byName["Shared é"].isPrivate);
    EXPECT_TRUE(byName["Private"].isPrivate);
    EXPECT_TRUE(byName["Bundled"].isPrivate);
    EXPECT_EQ(byName["Private"].issuerCommonName, "Private");
    EXPECT_EQ(byName["Shared é"].validBeforeTimeUtc, NotAfter(shared));

    kors__SslCertificateInfo info;
    ASSERT_EQ(call(soap_call_kors__GetSslCertificate, byName["Shared é"].id, info), SOAP_OK) << call.Fault();
    EXPECT_EQ(info.id, byName["Shared é"].id);
    EXPECT_FALSE(info.isPrivate);
    EXPECT_EQ(info.keySize, EVP_PKEY_get_bits(key));
    // The serial number set as 0x1234ABCD comes back as upper-case hexadecimal without a prefix.
    EXPECT_EQ(info.serial, "1234ABCD");
    std::tm before{};
    ASN1_TIME_to_tm(X509_get0_notBefore(shared), &before);
    EXPECT_EQ(info.validAfterTimeUtc, timegm(&before));
    EXPECT_EQ(info.validBeforeTimeUtc, NotAfter(shared));
    EXPECT_EQ(info.subjectCommonName, "Shared é");
    EXPECT_EQ(info.subjectOrganization, "Organisation é");
    EXPECT_EQ(info.subjectOrganizationUnit, "Unit");
    EXPECT_EQ(info.subjectCity, "Zürich");
    EXPECT_EQ(info.subjectStateOrProvince, "State");
    EXPECT_EQ(info.subjectCountry, "CH");
    EXPECT_EQ(info.issuerCommonName, "Shared é");
    EXPECT_NE(info.fullInfo.find("Serial Number"), std::string::npos) << info.fullInfo;
    // The wrapper is given a duplicate, so the original stays this test's own to free at the end.
    EXPECT_EQ(info.certificate, Korvane::Helpers::Crypto::X509Shared(X509_dup(shared)).GetPem());

    // An unknown id is answered with an empty record, not a fault. The same variable still holds
    // the previous certificate, so the empty fields show that the reply really replaced them.
    ASSERT_EQ(call(soap_call_kors__GetSslCertificate, std::wstring(L"no-such-id"), info), SOAP_OK);
    EXPECT_EQ(info.id, L"");
    EXPECT_EQ(info.certificate, "");

    kors__DeleteSslCertificateResult deleted;
    std::vector<std::wstring> ids;
    for (const kors__SslCertificateShortInfo& entry : list.getSslCertificatesResult)
        ids.push_back(entry.id);
    // The ids come from the list, so this removes the three certificates in one call, and the list
    // fetched next must be empty.
    ASSERT_EQ(call(soap_call_kors__DeleteSslCertificates, ids, deleted), SOAP_OK) << call.Fault();
    ASSERT_EQ(call(soap_call_kors__GetSslCertificates, list), SOAP_OK);
    EXPECT_TRUE(list.getSslCertificatesResult.empty());
    // Read after all imports, good and failed, so that neither the password nor the PEM text of a
    // key may have been logged by any of them.
    EXPECT_EQ(ReadFile(service.LogFile()).find("pässword"), std::string::npos);
    EXPECT_EQ(ReadFile(service.LogFile()).find("PRIVATE KEY"), std::string::npos);

    X509_free(shared);
    X509_free(withKey);
    X509_free(bundled);
    EVP_PKEY_free(other);
}
