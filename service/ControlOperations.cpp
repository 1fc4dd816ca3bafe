// The handlers the generated dispatcher calls, one per operation: each turns the host's answer or
// exception into the protocol's answer or fault. Nothing here logs a request: a record per request
// would move the log size that every client polls.

#include "ServiceHost.h"

#include <Korvane/Exceptions.h>
#include <Korvane/Platform/TextCodec.h>

#include <cstring>

using KorvaneService::ClientFault;
using KorvaneService::ServiceHost;

namespace {

// The user pointer is the one given to ControlServer, which SetUp stores in the context of a
// connection. It must really point to a ServiceHost, since a cast from void* checks nothing.
ServiceHost& Host(soap* context)
{
    return *static_cast<ServiceHost*>(context->user);
}

// Runs the operation; any failure becomes a fault of the matching side.
template <typename Operation>
int Answer(soap* context, Operation operation)
{
    // An exception that got out of here would end the connection in ControlServer::Serve without
    // an answer to the client. The handlers are tried from the top, so the specific types have to
    // stay above std::exception.
    try {
        operation(Host(context));
        return SOAP_OK;
    } catch (const ClientFault& e) {
        // A sender fault tells the client that its own request was wrong; the handlers below
        // report a failure on the service's side instead.
        return soap_sender_fault(context, e.what(), nullptr);
    } catch (const Korvane::LocalException& e) {
        // This exception carries wide text, while the fault text is a narrow string, so it is
        // converted to UTF-8 first.
        const wchar_t* what = e.GetWhat();
        const std::string text = Korvane::Platform::WideToUtf8(what, std::wcslen(what));
        return soap_receiver_fault(context, text.c_str(), nullptr);
    } catch (const std::exception& e) {
        return soap_receiver_fault(context, e.what(), nullptr);
    } catch (...) {
        return soap_receiver_fault(context, "Unknown error", nullptr);
    }
}

} // namespace

int kors__Start(soap* context, bool& startServerResult)
{
    // Capturing by reference works because Answer runs the operation before it returns. If the
    // host throws, the result stays unassigned and the client gets the fault in place of it.
    return Answer(context, [&](ServiceHost& host) { startServerResult = host.Start(); });
}

int kors__Stop(soap* context, bool& stopServerResult)
{
    return Answer(context, [&](ServiceHost& host) { stopServerResult = host.Stop(); });
}

int kors__IsStarted(soap* context, bool& isServerStartedResult)
{
    return Answer(context, [&](ServiceHost& host) { isServerStartedResult = host.IsStarted(); });
}

int kors__GetRuleSet(soap* context, std::string& getRuleListResult)
{
    // The rule set goes out as the text the host gives, without a conversion here.
    return Answer(context, [&](ServiceHost& host) { getRuleListResult = host.GetRuleSetText(); });
}

int kors__CheckState(soap* context, kors__ServiceState& state)
{
    return Answer(context, [&](ServiceHost& host) { state = host.CheckState(); });
}

// The result parameter is unnamed because there is nothing to return: the client learns of success
// from getting an answer rather than a fault. The other operations with an unnamed result work the
// same way.
int kors__UpdateRules(soap* context, std::wstring sereleasedRulesToUpdate, kors__UpdateRulesResult&)
{
    return Answer(context, [&](ServiceHost& host) { host.UpdateRules(sereleasedRulesToUpdate); });
}

int kors__EnableRules(soap* context, std::vector<std::wstring> rulesUuidsToEnable, kors__EnableRulesResult&)
{
    // Enabling and disabling share one host method, and the flag tells them apart;
    // kors__DisableRules passes false.
    return Answer(context, [&](ServiceHost& host) { host.EnableRules(rulesUuidsToEnable, true); });
}

int kors__DisableRules(soap* context, std::vector<std::wstring> rulesUuidsToDisable, kors__DisableRulesResult&)
{
    return Answer(context, [&](ServiceHost& host) { host.EnableRules(rulesUuidsToDisable, false); });
}

int kors__DeleteRules(soap* context, std::vector<std::wstring> rulesUuidsToDelete, kors__DeleteRulesResult&)
{
    // The list is passed on as received, so an empty list or a repeated id is left for the host to
    // deal with.
    return Answer(context, [&](ServiceHost& host) { host.DeleteRules(rulesUuidsToDelete); });
}

int kors__GetLogRecords(soap* context, unsigned int recordsNumber, kors__GetLogRecordsResponse& result)
{
    return Answer(context, [&](ServiceHost& host) {
        // The host's entries and the protocol's records are separate types, so they are copied
        // field by field, in the order the host returned them. The requested number goes to the
        // host unchanged, with no upper limit applied here.
        for (const KorvaneService::LogRecordEntry& entry : host.GetLogRecords(recordsNumber)) {
            kors__LogRecord record;
            record.time = entry.time;
            record.level = entry.level;
            record.message = entry.message;
            result.getLogRecordsResult.push_back(record);
        }
    });
}

int kors__SetLogLevel(soap* context, kors__LogLevel logLevel, kors__SetLogLevelResult&)
{
    return Answer(context, [&](ServiceHost& host) { host.SetLogLevel(logLevel); });
}

int kors__GetLogLevel(soap* context, kors__LogLevel& getLogLevelResult)
{
    return Answer(context, [&](ServiceHost& host) { getLogLevelResult = host.GetLogLevel(); });
}

int kors__Migrate(soap* context, bool& migrateResult)
{
    // A false result is still a normal answer; a fault is sent when the host throws.
    return Answer(context, [&](ServiceHost& host) { migrateResult = host.Migrate(); });
}

int kors__GetNetworkAdapters(soap* context, kors__GetNetworkAdaptersResponse& result)
{
    return Answer(context, [&](ServiceHost& host) { result.getNetworkAdaptersResult = host.GetNetworkAdapters(); });
}

int kors__GetUpnpStatus(soap* context, kors__UpnpStatus& status)
{
    return Answer(context, [&](ServiceHost& host) { status = host.GetUpnpStatus(); });
}

int kors__GetSslCertificates(soap* context, kors__GetSslCertificatesResponse& result)
{
    return Answer(context, [&](ServiceHost& host) { result.getSslCertificatesResult = host.GetCertificates(); });
}

int kors__GetSslCertificate(soap* context, std::wstring id, kors__SslCertificateInfo& info)
{
    // There is no separate "not found" result here, so the host has to throw if it wants the
    // client to see a fault.
    return Answer(context, [&](ServiceHost& host) { info = host.GetCertificate(id); });
}

int kors__DeleteSslCertificates(soap* context, std::vector<std::wstring> idsToDelete,
                                kors__DeleteSslCertificateResult&)
{
    return Answer(context, [&](ServiceHost& host) { host.DeleteCertificates(idsToDelete); });
}

// An import can report trouble in two ways: text the host returns travels in a normal answer,
// while an exception becomes a fault. A client has to look at both.
int kors__ImportSslCertificateX509(soap* context, std::vector<unsigned char> certificate, std::string privateKey,
                                   std::wstring& error)
{
    return Answer(context, [&](ServiceHost& host) { error = host.ImportX509(certificate, privateKey); });
}

int kors__ImportSslCertificatePkcs12(soap* context, std::vector<unsigned char> certificate, std::string password,
                                     std::wstring& error)
{
    // The container is passed as raw bytes and the password as a narrow string, both without
    // conversion or a check at this level.
    return Answer(context, [&](ServiceHost& host) { error = host.ImportPkcs12(certificate, password); });
}
