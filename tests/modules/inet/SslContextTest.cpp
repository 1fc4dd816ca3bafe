/*
 * Checks the TLS contexts that a TcpEndpointAddress builds for its server and client roles. Each
 * test sets certificates by storage id or copies one from a peer, asks a getter for the context,
 * and reads the result back through OpenSSL: own certificate, verify mode, trust store and
 * advertised authorities. Failures are expected from the getters, not from the setters, so
 * addresses are prepared outside the code that catches exceptions. No connection is opened; trust
 * is tried by running a chain verification against the context's store.
 */
#include "SslTestSupport.h"
#include "TcpTestSupport.h"

#include "EngineTestSupport.h"

#include <Korvane/Mods/Inet/TcpEndpointAddress.h>

#include <gtest/gtest.h>

#include <ace/INET_Addr.h>
#include <ace/SSL/SSL_Context.h>

#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

using namespace Korvane;
using namespace KorvaneTest;
using Mods::Inet::TcpEndpointAddress;

namespace {

// OpenSSL ignores the last two flags on a client but still stores them, so both roles can be
// compared with this one value.
const int kStrictVerification = SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT | SSL_VERIFY_CLIENT_ONCE;
const char kMissingWarning[] = "Failed to find one of verification certificates.";

class SslContexts : public ::testing::Test
{
protected:
    // Ids written as "named", "issued", "authority" or "missing" stand for the fixture's storage ids.
    std::wstring StorageId(const std::string& key) const
    {
        const std::map<std::string, std::wstring> ids = {
            {"named", fixture.named}, {"issued", fixture.issued}, {"authority", fixture.authority},
            {"missing", L"00000000-0000-0000-0000-000000000000"}, {"anonymous", L"anonymous"},
            {"Anonymous", L"Anonymous"}};
        // An unknown key throws std::out_of_range, so a mistyped name in a case stops the test
        // instead of being used as an id.
        return ids.at(key);
    }

    TcpEndpointAddress Address(const std::string& certificate, const std::vector<std::string>& remote) const
    {
        TcpEndpointAddress address(L"127.0.0.1", 1, fixture.Server());
        address.SetCertificate(StorageId(certificate).c_str());
        Collection<BasicString<wchar_t>> ids;
        for (const std::string& key : remote)
            ids.Append(StorageId(key).c_str());
        address.SetRemoteCertificates(ids);
        return address;
    }

    static TcpEndpointAddress PeerPresenting(const Helpers::Crypto::X509Shared& certificate)
    {
        // The certificate is copied into a new object owned by the address, so the shared fixture
        // keeps its own.
        return TcpEndpointAddress(ACE_INET_Addr(443, "127.0.0.1"),
                                  UniquePtr<Helpers::Crypto::X509Shared>(new Helpers::Crypto::X509Shared(certificate)));
    }

    const SslServerFixture& fixture = SslServerFixture::Get();
};

int StoreSize(SSL_CTX* context)
{
    return sk_X509_OBJECT_num(X509_STORE_get0_objects(SSL_CTX_get_cert_store(context)));
}

int ClientCaCount(SSL_CTX* context)
{
    // A null stack counts as -1, so 0 means that the list exists and is empty.
    return sk_X509_NAME_num(SSL_CTX_get_client_CA_list(context));
}

// Builds a chain for the peer from the context's store. No intermediates are passed, so an issuer
// has to be in the store, and the flags that count are the store's own, not those set on the
// SSL_CTX.
bool Verifies(SSL_CTX* context, const Helpers::Crypto::X509Shared& peer)
{
    X509_STORE_CTX* verification = X509_STORE_CTX_new();
    X509_STORE_CTX_init(verification, SSL_CTX_get_cert_store(context), peer.Get(), nullptr);
    // Errors can give a negative result, so anything but 1 counts as not verified.
    const bool verified = X509_verify_cert(verification) == 1;
    X509_STORE_CTX_free(verification);
    return verified;
}

ACE_SSL_Context& ContextOf(const TcpEndpointAddress& address, bool server)
{
    return server ? address.GetSslServerContext() : address.GetSslClientContext();
}

// One row of the table. The last three fields are compared just for rows with an empty failure;
// the other rows leave the loop before them.
struct BuildCase
{
    const char* name;
    bool server;
    std::string certificate;
    std::vector<std::string> remote;
    // Copies the stranger's certificate into the address after the ids are set. The listed ids are
    // then not looked up, which is why "missing" gives no warning in that row.
    bool carriesPeerCertificate;
    std::wstring failure;  // empty: the context is built; "*": the storage refuses
    // One warning per id that cannot be found, repeats included: {"missing", "missing"} gives 2,
    // {"missing", "issued"} gives 1.
    std::size_t warnings;
    bool presentsCertificate;
    int verifyMode;
    int storeSize;
};

TEST_F(SslContexts, BuildFromTheNamedCertificatesOnly)
{
    const std::vector<BuildCase> cases = {
        {"server, nothing to verify", true, "named", {}, false, L"", 0, true, SSL_VERIFY_NONE, 0},
        {"client, nothing to verify", false, "named", {}, false, L"", 0, true, SSL_VERIFY_NONE, 0},
        {"server, two listed", true, "named", {"named", "issued"}, false, L"", 0, true, kStrictVerification, 2},
        {"client, one listed", false, "issued", {"named"}, false, L"", 0, true, kStrictVerification, 1},
        {"one of two missing", true, "named", {"missing", "issued"}, false, L"", 1, true, kStrictVerification, 1},
        {"listed twice", false, "named", {"named", "named"}, false, L"", 0, true, kStrictVerification, 1},
        {"all missing", true, "named", {"missing", "missing"}, false,
         L"Failed to found all verification certificates for this endpoint", 2, true, 0, 0},
        {"peer certificate wins over the ids", true, "named", {"missing"}, true, L"", 0, true, kStrictVerification, 1},
        {"peer certificate, client", false, "named", {}, true, L"", 0, true, kStrictVerification, 1},
        {"anonymous server presents a generated one", true, "anonymous", {}, false, L"", 0, true, SSL_VERIFY_NONE, 0},
        {"anonymous client presents none", false, "anonymous", {"named"}, false, L"", 0, false, kStrictVerification, 1},
        {"the reserved id is case-sensitive", true, "Anonymous", {}, false, L"*", 0, false, 0, 0},
        {"own certificate without a key", true, "authority", {}, false, L"*", 0, false, 0, 0},
    };
    for (const BuildCase& test : cases) {
        SCOPED_TRACE(test.name);
        // A new capture per row keeps the warnings of earlier rows out of the count.
        LogCapture log;
        TcpEndpointAddress address = Address(test.certificate, test.remote);
        if (test.carriesPeerCertificate)
            address.CopyRemoteCertificate(PeerPresenting(TestCertificates::Get().stranger));
        // The first getter call builds the context or throws. The warnings are counted right after
        // it, before the getter is called again.
        const std::wstring failure = FailureText([&] { ContextOf(address, test.server); });
        EXPECT_EQ(test.warnings, log.Count(kMissingWarning));
        // The storage's own text is not pinned, just that something was thrown.
        if (test.failure == L"*") {
            EXPECT_NE(L"no exception", failure);
            continue;
        }
        if (!test.failure.empty()) {
            EXPECT_EQ(test.failure, failure);
            continue;
        }
        // Fatal, since the context is dereferenced from here on.
        ASSERT_EQ(L"no exception", failure);
        SSL_CTX* context = ContextOf(address, test.server).context();
        EXPECT_EQ(test.presentsCertificate, SSL_CTX_get0_certificate(context) != nullptr);
        EXPECT_EQ(test.verifyMode, SSL_CTX_get_verify_mode(context));
        // Without a callback, OpenSSL's own verdict on the chain stands.
        EXPECT_EQ(nullptr, SSL_CTX_get_verify_callback(context));
        // A certificate listed twice is stored once: {"named", "named"} gives 1.
        EXPECT_EQ(test.storeSize, StoreSize(context));
        // A server names one authority to its clients per trusted certificate, while a client has
        // none to name. Two listed certificates give 2 on the server; the client row with one
        // gives 1 in the store and 0 here.
        EXPECT_EQ(test.server ? test.storeSize : 0, ClientCaCount(context));
        // Compares addresses, not contents: a copy has to hand out the very same context, not an
        // equal one.
        EXPECT_EQ(&ContextOf(address, test.server), &ContextOf(TcpEndpointAddress(address), test.server));
    }
}

TEST_F(SslContexts, VerifyOnlyAgainstTheListedCertificatesWhateverTheEnvironmentTrusts)
{
    const TestCertificates& certificates = TestCertificates::Get();
    TempFolder folder;
    const std::string bundle = folder.Child("bundle.pem");
    // The temporary stream is closed at the end of this statement, so the bundle is complete on
    // disk before the context is built.
    std::ofstream(bundle) << certificates.authority.GetPem();
    ::setenv("SSL_CERT_FILE", bundle.c_str(), 1);
    TcpEndpointAddress address = Address("named", {"named"});
    // Built while the variable is set, because OpenSSL reads it when default trust files are
    // loaded.
    SSL_CTX* context = address.GetSslServerContext().context();
    ::unsetenv("SSL_CERT_FILE");
    EXPECT_TRUE(Verifies(context, certificates.named));
    // This would verify if the bundle had been loaded, since the bundle holds the issuer.
    EXPECT_FALSE(Verifies(context, certificates.issuedByAuthority));
    EXPECT_FALSE(Verifies(context, certificates.stranger));
    EXPECT_EQ(1, ClientCaCount(context));

    // A listed authority admits what it issued, and a listed leaf verifies without its issuer.
    EXPECT_TRUE(Verifies(Address("named", {"authority"}).GetSslClientContext().context(),
                         certificates.issuedByAuthority));
    // The store holds no issuer here, so this rests on OpenSSL accepting a partial chain that ends
    // at a listed certificate.
    EXPECT_TRUE(Verifies(Address("named", {"issued"}).GetSslClientContext().context(),
                         certificates.issuedByAuthority));
}

// Copying a peer's certificate after one role's context was built ties the address to that role,
// and the other getter throws. Without such a copy one address can serve both getters, as the
// anonymous test shows.
TEST_F(SslContexts, GettersRefuseWithoutServerOrInTheFixedOtherRole)
{
    TcpEndpointAddress unserved(L"127.0.0.1", 1, nullptr);
    unserved.SetCertificate(L"anonymous");
    // Both getters give this text: the server it names is the pointer passed as null above, not
    // the TLS role.
    EXPECT_EQ(L"Internal error: failed to get server context", FailureText([&] { unserved.GetSslServerContext(); }));
    EXPECT_EQ(L"Internal error: failed to get server context", FailureText([&] { unserved.GetSslClientContext(); }));

    const TcpEndpointAddress client = Address("named", {});
    // Gives the source a client context before its certificate is copied, which fixes the role of
    // the copy.
    client.GetSslClientContext();
    TcpEndpointAddress copiedFromClient(L"127.0.0.1", 2, fixture.Server());
    copiedFromClient.CopyCertificate(client, PeerPresenting(TestCertificates::Get().stranger));
    EXPECT_EQ(L"Internal error: SSL/TLS context for server endpoint does not provided",
              FailureText([&] { copiedFromClient.GetSslServerContext(); }));
    EXPECT_EQ(StorageId("named"), Text(copiedFromClient.GetCertificate()));
    // The source lists nothing, so the one stored object is the peer's certificate.
    EXPECT_EQ(1, StoreSize(copiedFromClient.GetSslClientContext().context()));

    TcpEndpointAddress server = Address("named", {"issued"});
    server.GetSslServerContext();
    server.CopyRemoteCertificate(PeerPresenting(TestCertificates::Get().stranger));
    // The peer's certificate replaces the listed ids instead of joining them.
    EXPECT_EQ(0u, server.GetRemoteCertificates().GetSize());
    EXPECT_EQ(L"Internal error: SSL/TLS context for client endpoint does not provided",
              FailureText([&] { server.GetSslClientContext(); }));
    // The trust follows the copy although a context was already built: the stranger now passes and
    // the formerly listed certificate fails.
    EXPECT_TRUE(Verifies(server.GetSslServerContext().context(), TestCertificates::Get().stranger));
    EXPECT_FALSE(Verifies(server.GetSslServerContext().context(), TestCertificates::Get().issuedByAuthority));
}

// The one-line form escapes the separator.
std::string Escaped(const std::string& text)
{
    std::string escaped;
    // For example, "a/b" becomes "a\/b".
    for (char character : text)
        escaped += character == '/' ? std::string("\\/") : std::string(1, character);
    return escaped;
}

std::string NameText(X509_NAME* name)
{
    char text[256];
    // Writes at most 256 bytes including the ending zero, so a longer name is cut.
    X509_NAME_oneline(name, text, sizeof(text));
    return text;
}

TEST_F(SslContexts, AnonymousCertificateIsGeneratedOncePerAddressAndSharedWithCopies)
{
    const TcpEndpointAddress address = Address("anonymous", {});
    // The server getter has to come first: a client context asked for alone presents no
    // certificate, as the anonymous client in the table shows.
    X509* certificate = SSL_CTX_get0_certificate(address.GetSslServerContext().context());
    ASSERT_NE(nullptr, certificate);
    // X.509 versions count from zero, so 2 is version 3.
    EXPECT_EQ(2, X509_get_version(certificate));
    EXPECT_EQ("/CN=Anonymous", NameText(X509_get_subject_name(certificate)));
    EXPECT_EQ(std::string("/CN=Korvane/O=Korvane Project/OU=") + Escaped(KORVANE_TEST_MAKER_WEB_ADDRESS),
              NameText(X509_get_issuer_name(certificate)));
    uint64_t serial = 0;
    // The conversion fails for a negative number or one beyond 64 bits. With the top bit set as
    // well, the serial is positive and uses the full 64 bits.
    ASSERT_EQ(1, ASN1_INTEGER_get_uint64(&serial, X509_get0_serialNumber(certificate)));
    EXPECT_NE(0u, serial >> 63);
    int days = 0;
    int seconds = 0;
    ASSERT_EQ(1, ASN1_TIME_diff(&days, &seconds, X509_get0_notBefore(certificate), X509_get0_notAfter(certificate)));
    // 2147483647 seconds are 24855 days and 11647 seconds. The long long factor keeps a longer
    // validity from overflowing int.
    EXPECT_EQ(2147483647LL, days * 86400LL + seconds);
    EXPECT_EQ(NID_sha256WithRSAEncryption, X509_get_signature_nid(certificate));
    EXPECT_EQ(2048, EVP_PKEY_get_bits(X509_get0_pubkey(certificate)));
    const int extensions[] = {NID_basic_constraints, NID_key_usage, NID_subject_key_identifier, NID_netscape_cert_type};
    // Fatal, so that the loop below does not index past the extensions; their order is checked
    // too.
    ASSERT_EQ(4, X509_get_ext_count(certificate));
    for (int index = 0; index < 4; ++index)
        EXPECT_EQ(extensions[index], OBJ_obj2nid(X509_EXTENSION_get_object(X509_get_ext(certificate, index))));

    // Once generated, the client side presents it too; another anonymous address gets its own.
    EXPECT_EQ(0, X509_cmp(certificate, SSL_CTX_get0_certificate(address.GetSslClientContext().context())));
    const TcpEndpointAddress other = Address("anonymous", {});
    EXPECT_NE(0, X509_cmp(certificate, SSL_CTX_get0_certificate(other.GetSslServerContext().context())));
}

} // namespace
