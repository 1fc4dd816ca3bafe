#include "Pkcs12Providers.h"

#include <openssl/err.h>
#include <openssl/provider.h>

#include <mutex>

namespace Korvane {
namespace Helpers {
namespace Crypto {

void LoadPkcs12Providers()
{
    static std::once_flag loaded;
    std::call_once(loaded, [] {
        // Loading any provider explicitly ends OpenSSL's implicit fall-back to "default".
        ERR_set_mark();
        OSSL_PROVIDER_load(nullptr, "default");
        OSSL_PROVIDER_load(nullptr, "legacy");
        // A missing legacy module only means that old files will not open; their import says why.
        ERR_pop_to_mark();
    });
}

} // namespace Crypto
} // namespace Helpers
} // namespace Korvane
