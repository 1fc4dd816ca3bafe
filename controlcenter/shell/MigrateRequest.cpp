/*
 * Sends a single Migrate request; the reporter is declared before the adapter that uses it, so it
 * is destroyed after it.
 */
#include "MigrateRequest.h"

#include "ServiceAdapterToolkit.h"

namespace KorvaneShell {

bool RequestMigration(const std::string& endpoint)
{
    LogErrorReporter reporter;
    ServiceAdapter::Settings settings;
    settings.errorReporter = &reporter;
    ServiceAdapter adapter(wxString::FromUTF8(endpoint).ToStdWstring(), settings);
    return adapter.Migrate();
}

} // namespace KorvaneShell
