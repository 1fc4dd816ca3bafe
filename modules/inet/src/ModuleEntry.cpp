#include <openssl/ssl.h>

namespace Korvane {
namespace Mods {
namespace Inet {

namespace {

// Error texts, every cipher and every digest before any SSL object exists, without reading OpenSSL's
// configuration file. The framework start is the one every module shares.
__attribute__((constructor)) void InitializeOpenSsl()
{
    OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS | OPENSSL_INIT_ADD_ALL_CIPHERS |
                         OPENSSL_INIT_ADD_ALL_DIGESTS | OPENSSL_INIT_NO_LOAD_CONFIG,
                     nullptr);
}

} // namespace

} // namespace Inet
} // namespace Mods
} // namespace Korvane
