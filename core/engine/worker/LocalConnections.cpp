/*
 * Opens a connection through a local endpoint address on behalf of a rule. A
 * ConnectionOpeningException is rethrown as one that also carries the address, a clone of the
 * original error and a readable message; other exceptions pass through unchanged.
 */
#include "engine/tunnel/TunnelTexts.h"
#include "engine/worker/WorkerImplementation.h"
#include "model/ResourceIdentifier.h"

#include <Korvane/Connection.h>
#include <Korvane/Exceptions.h>

#include <boost/format.hpp>

namespace Korvane {

SharedPtr<Connection> ServerWorker::Implementation::OpenLocalConnection(const RuleEndpoint& ruleEndpoint,
                                                                        const wchar_t* kind,
                                                                        SharedPtr<const EndpointAddress> address)
{
    RequireAddress(address);
    try {
        return SharedPtr<Connection>(address->CreateLocalConnection(ruleEndpoint, address));
    } catch (const ConnectionOpeningException& e) {
        std::wstring message;
        // Building the text can itself throw. The fallback text makes sure the caller still
        // receives the opening error and not a formatting one.
        try {
            message = (boost::wformat(L"Opening new %3% connection to the %1% is failed with the error \"%2%\"") %
                       RedactedIdentifier(address->GetResourceIdentifier()) % e.GetWhat() % kind)
                          .str();
        } catch (...) {
            message = L"Unknown error";
        }
        throw ConnectionOpeningExceptionImpl<SourceConnectionOpeningException>(address, e.Clone(), message);
    }
}

} // namespace Korvane
