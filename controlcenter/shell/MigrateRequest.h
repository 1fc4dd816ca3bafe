#pragma once

#include <string>

namespace KorvaneShell {

// One Migrate request through a requests-only adapter for the endpoint, on the calling thread: the
// service's answer, or false with the failure's text in the toolkit's error log.
bool RequestMigration(const std::string& endpoint);

} // namespace KorvaneShell
