#pragma once

#include <string>

namespace KorvaneShell {

// One Migrate request to the service at the endpoint, on the calling thread: the service's answer, or
// false with the failure's text in the toolkit's error log when the request fails.
bool RequestMigration(const std::string& endpoint);

} // namespace KorvaneShell
