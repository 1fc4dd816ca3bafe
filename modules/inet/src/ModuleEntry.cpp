#include "ModuleEntry.h"

#include <Korvane/Exceptions.h>
#include <Korvane/Log.h>
#include <Korvane/String.h>

#include <ace/ACE.h>
#include <ace/Init_ACE.h>

#include <openssl/ssl.h>

#include <boost/format.hpp>

#include <cerrno>
#include <string>

namespace Korvane {
namespace Mods {
namespace Inet {

namespace {

// Function-local, so that the load-time constructor below never runs before it is initialised.
std::string& StartFailure()
{
    static std::string text;
    return text;
}

// A constructor cannot refuse the load: a failed framework start is logged and remembered, and the
// factories refuse to work with that text.
__attribute__((constructor)) void OnModuleLoad()
{
    // Error texts, every cipher and every digest, without reading OpenSSL's configuration file.
    OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS | OPENSSL_INIT_ADD_ALL_CIPHERS |
                         OPENSSL_INIT_ADD_ALL_DIGESTS | OPENSSL_INIT_NO_LOAD_CONFIG,
                     nullptr);
    if (ACE::init() == -1) {
        const int code = errno;
        StartFailure() = (boost::format("Framework initialization failed with the system error \"%1%\".") % code).str();
        GetLog().AppendSystemError(StartFailure());
        return;
    }
    ACE::set_handle_limit(-1, 0);
}

__attribute__((destructor)) void OnModuleUnload()
{
    if (StartFailure().empty())
        ACE::fini();
}

} // namespace

void CheckModuleStarted()
{
    if (!StartFailure().empty())
        throw DllException(ConvertString(StartFailure().c_str()).GetCStr());
}

} // namespace Inet
} // namespace Mods
} // namespace Korvane
