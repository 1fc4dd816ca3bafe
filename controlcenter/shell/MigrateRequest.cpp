#include "MigrateRequest.h"

#include <ServiceProtocol.h>

#include <wx/log.h>

#include <memory>

namespace KorvaneShell {

namespace {

struct ContextRelease
{
    void operator()(soap* context) const
    {
        soap_destroy(context);
        soap_end(context);
        soap_free(context);
    }
};

} // namespace

bool RequestMigration(const std::string& endpoint)
{
    const std::unique_ptr<soap, ContextRelease> context(soap_new());
    if (!context) {
        wxLogError("%s", "Out of memory for the service request.");
        return false;
    }
    KorvaneProtocol::SetUpClientContext(*context);
    bool migrated = false;
    if (soap_call_kors__Migrate(context.get(), endpoint.c_str(), nullptr, migrated) != SOAP_OK) {
        wxLogError("%s", wxString::FromUTF8(KorvaneProtocol::DescribeFault(*context)));
        return false;
    }
    return migrated;
}

} // namespace KorvaneShell
