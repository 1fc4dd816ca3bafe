#include "SslContextBuilder.h"

#include <Korvane/Exceptions.h>
#include <Korvane/Log.h>
#include <Korvane/String.h>

#include <ace/SSL/SSL_Context.h>

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace Korvane {
namespace Mods {
namespace Inet {

namespace {

using Helpers::Crypto::OpenSslException;

std::atomic<uint32_t> g_lastSessionIdContext{0};

[[noreturn]] void ThrowWithOpenSslText(const wchar_t* prefix)
{
    const OpenSslException failure;
    const std::wstring text = prefix + std::wstring(ConvertString(failure.what()).GetCStr());
    throw SystemException(text.c_str());
}

// Sessions cached by one context are never resumed through another.
void SetDistinctSessionIdContext(SSL_CTX* context)
{
    const uint32_t value = ++g_lastSessionIdContext;
    const unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                    static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    SSL_CTX_set_session_id_context(context, bytes, sizeof(bytes));
}

// ACE loads the CAs named by SSL_CERT_FILE and SSL_CERT_DIR into every context it creates: trust starts
// again from nothing. A listed certificate verifies without its issuer.
void TrustNothingYet(SSL_CTX* context)
{
    X509_STORE* store = X509_STORE_new();
    STACK_OF(X509_NAME)* names = sk_X509_NAME_new_null();
    if (store == nullptr || names == nullptr) {
        X509_STORE_free(store);
        sk_X509_NAME_free(names);
        ThrowWithOpenSslText(L"Failed to load verification certificate: ");
    }
    X509_STORE_set_flags(store, X509_V_FLAG_PARTIAL_CHAIN);
    SSL_CTX_set_cert_store(context, store);
    SSL_CTX_set_client_CA_list(context, names);
}

void UseOwnCertificate(SSL_CTX* context, const Helpers::Crypto::X509Private& own)
{
    if (SSL_CTX_use_certificate(context, own.Get()) != 1 ||
        SSL_CTX_use_PrivateKey(context, own.GetKey().Get()) != 1 || SSL_CTX_check_private_key(context) != 1)
        ThrowWithOpenSslText(L"Failed to load endpoint certificate: ");
}

void Trust(SSL_CTX* context, SslSide side, const Helpers::Crypto::X509Shared& certificate)
{
    if (X509_STORE_add_cert(SSL_CTX_get_cert_store(context), certificate.Get()) != 1 ||
        (side == SslSide::SERVER && SSL_CTX_add_client_CA(context, certificate.Get()) != 1))
        ThrowWithOpenSslText(L"Failed to load verification certificate: ");
}

} // namespace

std::shared_ptr<ACE_SSL_Context> BuildSslContext(SslSide side, const Helpers::Crypto::X509Private* own,
                                                 const VerificationCertificates& verification)
{
    std::shared_ptr<ACE_SSL_Context> holder(new ACE_SSL_Context());
    if (holder->set_mode(side == SslSide::SERVER ? ACE_SSL_Context::SSLv23_server
                                                 : ACE_SSL_Context::SSLv23_client) != 0) {
        GetLog().AppendDebug("Failed to setup SSL/TLS context.");
        ThrowWithOpenSslText(L"Failed to load endpoint certificate: ");
    }
    SSL_CTX* context = holder->context();
    SSL_CTX_set_session_cache_mode(context, side == SslSide::SERVER ? SSL_SESS_CACHE_SERVER : SSL_SESS_CACHE_CLIENT);
    SetDistinctSessionIdContext(context);
    TrustNothingYet(context);
    if (own != nullptr)
        UseOwnCertificate(context, *own);
    for (const SharedPtr<const Helpers::Crypto::X509Shared>& certificate : verification)
        Trust(context, side, *certificate);
    // ACE applies its own verify mode at every use of the context: a mode set on the OpenSSL context
    // directly would be reset to accepting any peer.
    if (!verification.empty())
        holder->set_verify_peer(1, 1, 0);
    return holder;
}

} // namespace Inet
} // namespace Mods
} // namespace Korvane
