#pragma once

#include <string>
#include <vector>

namespace KorvaneService {

// The service's own folder below the common data folder, created owner-only (it holds private keys).
// Throws std::runtime_error with the system's text when it cannot be created or is not ours.
std::string PrepareServiceFolder(const std::string& dataFolder);

// The key bytes that protect the certificate storage: made once, 32 random bytes in an owner-only file,
// and the same on every later start.
std::vector<unsigned char> LoadOrCreateStorageKey(const std::string& serviceFolder);

} // namespace KorvaneService
