#pragma once

#include <string>
#include <vector>

namespace Korvane {

// The pattern used when the host sets none.
std::vector<unsigned char> GetBuiltInPassphrasePattern();

// Each pattern byte combined by exclusive-or with the key bytes in turn, written as hexadecimal text:
// a zero byte must not end the pass phrase early, and OpenSSL takes plain ASCII as it is.
std::string BuildStoragePassphrase(const std::vector<unsigned char>& pattern, const std::vector<unsigned char>& key);

} // namespace Korvane
