#include "MigrateRequest.h"

#include <ServiceAdapter.h>

#include <wx/log.h>

namespace KorvaneShell {

namespace {

class LogErrorReporter : public ServiceAdapter::ErrorReporter
{
public:
    void ShowError(const std::wstring& text) override { wxLogError("%s", wxString(text)); }
};

} // namespace

bool RequestMigration(const std::string& endpoint)
{
    LogErrorReporter reporter;
    ServiceAdapter::Settings settings;
    settings.errorReporter = &reporter;
    ServiceAdapter adapter(wxString::FromUTF8(endpoint).ToStdWstring(), settings);
    return adapter.Migrate();
}

} // namespace KorvaneShell
