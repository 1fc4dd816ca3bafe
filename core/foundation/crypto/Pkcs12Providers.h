#pragma once

namespace Korvane {
namespace Helpers {
namespace Crypto {

// PKCS#12 files of older tools use RC2 or 3DES, which OpenSSL 3 keeps in its "legacy" provider. Loads
// "default" and, when installed, "legacy" into the process once; later calls do nothing.
void LoadPkcs12Providers();

} // namespace Crypto
} // namespace Helpers
} // namespace Korvane
