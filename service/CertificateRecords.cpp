/*
 * Reads fields out of an OpenSSL certificate and fills the protocol's short or full record with
 * them. The small helpers turn names, times, the serial number and the printed form into plain
 * strings or numbers, and give an empty string or 0 when a value is missing or cannot be
 * converted. A certificate lacking some fields therefore still yields a record. The X509 pointer
 * is borrowed from the shared certificate and is not freed here.
 */
#include "CertificateRecords.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <ctime>
#include <memory>

namespace KorvaneService {

namespace {

// ASN1_STRING_to_UTF8 converts BMP and other string types; X509_NAME_get_text_by_NID would copy raw bytes.
std::string NameEntry(const X509_NAME* name, int nid)
{
    // Starting at -1 searches from the first entry, so when a name holds two entries of the same
    // kind the first one is taken.
    const int index = X509_NAME_get_index_by_NID(name, nid, -1);
    if (index < 0)
        return "";
    unsigned char* text = nullptr;
    const int length = ASN1_STRING_to_UTF8(&text, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index)));
    if (length < 0)
        return "";
    // The converted text is a buffer OpenSSL allocated, so it is copied by its length and then
    // released with OPENSSL_free.
    std::string result(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
    OPENSSL_free(text);
    return result;
}

// The parts are in UTC, hence timegm; mktime would shift the result by the local time zone.
// Midnight on 2 January 1970 gives 86400, and a missing or unreadable time gives 0.
time_t ToTime(const ASN1_TIME* time)
{
    std::tm parts{};
    return time != nullptr && ASN1_TIME_to_tm(time, &parts) == 1 ? timegm(&parts) : 0;
}

// The serial can be longer than a built-in integer, so it goes through a BIGNUM to hexadecimal
// text: 255 becomes "FF".
std::string Serial(const X509* certificate)
{
    std::unique_ptr<BIGNUM, decltype(&BN_free)> number(ASN1_INTEGER_to_BN(X509_get0_serialNumber(certificate), nullptr),
                                                       &BN_free);
    if (!number)
        return "";
    char* hex = BN_bn2hex(number.get());
    const std::string text = hex != nullptr ? hex : "";
    OPENSSL_free(hex);
    return text;
}

std::string FullInfo(X509* certificate)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), &BIO_free);
    if (!out || X509_print_ex(out.get(), certificate, XN_FLAG_ONELINE, X509_FLAG_COMPAT) != 1)
        return "";
    char* data = nullptr;
    // The bytes belong to the BIO and have no terminating zero, so they are copied by length
    // before out releases them.
    const long length = BIO_get_mem_data(out.get(), &data);
    return std::string(data, static_cast<std::size_t>(length));
}

} // namespace

kors__SslCertificateShortInfo DescribeCertificateShortly(const std::wstring& id, bool isPrivate,
                                                         const Korvane::Helpers::Crypto::X509Shared& certificate)
{
    X509* x509 = certificate.Get();
    kors__SslCertificateShortInfo info;
    info.id = id;
    info.isPrivate = isPrivate;
    info.subjectCommonName = NameEntry(X509_get_subject_name(x509), NID_commonName);
    info.issuerCommonName = NameEntry(X509_get_issuer_name(x509), NID_commonName);
    // The protocol's "valid before" is the end of the validity period, which X.509 calls notAfter.
    info.validBeforeTimeUtc = ToTime(X509_get0_notAfter(x509));
    return info;
}

kors__SslCertificateInfo DescribeCertificate(const std::wstring& id, bool isPrivate,
                                             const Korvane::Helpers::Crypto::X509Shared& certificate)
{
    X509* x509 = certificate.Get();
    const X509_NAME* subject = X509_get_subject_name(x509);
    kors__SslCertificateInfo info;
    info.id = id;
    info.isPrivate = isPrivate;
    // A borrowed pointer, not to be freed. It is null when OpenSSL cannot decode the public key,
    // and the size is then reported as 0.
    const EVP_PKEY* key = X509_get0_pubkey(x509);
    info.keySize = key != nullptr ? EVP_PKEY_get_bits(key) : 0;
    info.serial = Serial(x509);
    info.validAfterTimeUtc = ToTime(X509_get0_notBefore(x509));
    info.validBeforeTimeUtc = ToTime(X509_get0_notAfter(x509));
    info.subjectCommonName = NameEntry(subject, NID_commonName);
    info.subjectOrganization = NameEntry(subject, NID_organizationName);
    info.subjectOrganizationUnit = NameEntry(subject, NID_organizationalUnitName);
    info.subjectCity = NameEntry(subject, NID_localityName);
    info.subjectStateOrProvince = NameEntry(subject, NID_stateOrProvinceName);
    info.subjectCountry = NameEntry(subject, NID_countryName);
    info.issuerCommonName = NameEntry(X509_get_issuer_name(x509), NID_commonName);
    info.fullInfo = FullInfo(x509);
    info.certificate = certificate.GetPem();
    return info;
}

} // namespace KorvaneService
