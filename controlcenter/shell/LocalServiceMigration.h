#pragma once

#include <functional>
#include <string>

namespace KorvaneShell {

class Config;

struct MigrationSteps
{
    // The endpoint, asked again before every attempt.
    std::function<std::string()> endpoint;
    // One request to the service at that endpoint; true when it succeeded. Reports its own failure.
    std::function<bool(const std::string& endpoint)> migrate;
    std::function<void(unsigned seconds)> sleep;
};

const unsigned kMigrationAttempts = 10;
const unsigned kSecondsBetweenAttempts = 3;

// Marks the new-version notice to be shown again, then asks the local service to migrate its files:
// up to ten attempts, with a pause of three seconds after each failed one (the last included). True on
// the first success.
bool MigrateLocalService(Config& config, const MigrationSteps& steps);

} // namespace KorvaneShell
