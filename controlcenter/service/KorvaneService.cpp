/*
 * Forwards each service operation to its generated gSOAP stub through Call, which clears what the
 * context still holds and hands back the stub's status. The calls share one context and one
 * endpoint pointer, so each call ends the runtime's memory of the one before. Operations with a
 * list answer lend the caller's vector to a response record through ListAnswer and get it back
 * when the method returns.
 */
#include "KorvaneService.h"

#include "ServiceProtocol.h"

#include <utility>

namespace {

const char kNoEndpoint[] = "No";

// The stub resets and fills the answer record; the caller's list travels inside it, so that a failure
// before the reset leaves the list as it was.
template <typename Record, typename Item>
struct ListAnswer
{
    // The parameters hide the members of the same name, so the swap works on the caller's own
    // vector. The record is already constructed here, and the caller's list is left empty until
    // the destructor runs.
    ListAnswer(std::vector<Item>& list, std::vector<Item> Record::*field) : list(list), field(field)
    {
        (record.*field).swap(list);
    }
    // Runs after the return value has been computed, whatever the status. With 3 old records and
    // an answer of 5, the stub replaces the 3 inside the record and this swap hands over the 5; if
    // Call stops at a null context, the same 3 come back.
    ~ListAnswer() { (record.*field).swap(list); }

    Record record;
    // A reference, so the list must outlive this object.
    std::vector<Item>& list;
    std::vector<Item> Record::*field;
};

} // namespace

// A failed soap_new passes null on; construction still succeeds and the failure shows up as the
// status of each call.
KorvaneService::KorvaneService() : KorvaneService(soap_new()) {}

KorvaneService::KorvaneService(soap* context) : m_context(context), m_endpoint(kNoEndpoint)
{
    // A context that already carries a namespace table keeps it.
    if (m_context != nullptr && m_context->namespaces == nullptr)
        soap_set_namespaces(m_context, namespaces);
}

KorvaneService::~KorvaneService()
{
    if (m_context == nullptr)
        return;
    // Order matters: soap_destroy runs the destructors of managed C++ objects, soap_end then
    // releases the remaining data, and the context itself goes last.
    soap_destroy(m_context);
    soap_end(m_context);
    // Ends the context (closing the connection) and frees it.
    soap_free(m_context);
}

// Defined in the source file because the methods below are its only users; each passes its stub
// and the arguments in the stub's order.
template <typename Stub, typename... Arguments>
int KorvaneService::Call(Stub stub, Arguments&&... arguments)
{
    if (m_context == nullptr)
        return SOAP_EOM;
    // Nothing may keep a pointer into the context's memory from one call to the next, since it
    // ends here, even if the new request then fails.
    soap_destroy(m_context);
    soap_end(m_context);
    // The null is the SOAPAction argument, which leaves the action to the generated stub.
    return stub(m_context, m_endpoint, nullptr, std::forward<Arguments>(arguments)...);
}

int KorvaneService::Start(bool& startServerResult)
{
    return Call(soap_call_kors__Start, startServerResult);
}

int KorvaneService::Stop(bool& stopServerResult)
{
    return Call(soap_call_kors__Stop, stopServerResult);
}

int KorvaneService::IsStarted(bool& isServerStartedResult)
{
    return Call(soap_call_kors__IsStarted, isServerStartedResult);
}

int KorvaneService::GetRuleSet(std::string& getRuleListResult)
{
    return Call(soap_call_kors__GetRuleSet, getRuleListResult);
}

int KorvaneService::CheckState(kors__ServiceState& state)
{
    return Call(soap_call_kors__CheckState, state);
}

int KorvaneService::UpdateRules(std::wstring sereleasedRulesToUpdate, kors__UpdateRulesResult* result)
{
    // The stub fills its result by reference, so a null pointer needs a local to write to. The
    // caller then learns only the status of the exchange, not the service's own result. The other
    // methods with an optional result do the same.
    kors__UpdateRulesResult ignored;
    return Call(soap_call_kors__UpdateRules, sereleasedRulesToUpdate, result != nullptr ? *result : ignored);
}

int KorvaneService::EnableRules(std::vector<std::wstring> rulesUuidsToEnable, kors__EnableRulesResult* result)
{
    kors__EnableRulesResult ignored;
    // The vector is this method's own copy, so moving it into the stub spares a second copy and
    // leaves the caller's list untouched.
    return Call(soap_call_kors__EnableRules, std::move(rulesUuidsToEnable), result != nullptr ? *result : ignored);
}

int KorvaneService::DisableRules(std::vector<std::wstring> rulesUuidsToDisable, kors__DisableRulesResult* result)
{
    kors__DisableRulesResult ignored;
    return Call(soap_call_kors__DisableRules, std::move(rulesUuidsToDisable), result != nullptr ? *result : ignored);
}

int KorvaneService::DeleteRules(std::vector<std::wstring> rulesUuidsToDelete, kors__DeleteRulesResult* result)
{
    kors__DeleteRulesResult ignored;
    return Call(soap_call_kors__DeleteRules, std::move(rulesUuidsToDelete), result != nullptr ? *result : ignored);
}

int KorvaneService::GetLogRecords(unsigned int recordsNumber, std::vector<kors__LogRecord>& getLogRecordsResult)
{
    // Must be declared before the call and live until the return, since its destructor delivers
    // the list.
    ListAnswer<kors__GetLogRecordsResponse, kors__LogRecord> answer(
        getLogRecordsResult, &kors__GetLogRecordsResponse::getLogRecordsResult);
    return Call(soap_call_kors__GetLogRecords, recordsNumber, answer.record);
}

int KorvaneService::SetLogLevel(kors__LogLevel logLevel, kors__SetLogLevelResult* result)
{
    kors__SetLogLevelResult ignored;
    return Call(soap_call_kors__SetLogLevel, logLevel, result != nullptr ? *result : ignored);
}

int KorvaneService::GetLogLevel(kors__LogLevel& getLogLevelResult)
{
    return Call(soap_call_kors__GetLogLevel, getLogLevelResult);
}

int KorvaneService::Migrate(bool& migrateResult)
{
    return Call(soap_call_kors__Migrate, migrateResult);
}

int KorvaneService::GetNetworkAdapters(std::vector<kors__NetworkAdapterInfo>& getNetworkAdaptersResult)
{
    ListAnswer<kors__GetNetworkAdaptersResponse, kors__NetworkAdapterInfo> answer(
        getNetworkAdaptersResult, &kors__GetNetworkAdaptersResponse::getNetworkAdaptersResult);
    return Call(soap_call_kors__GetNetworkAdapters, answer.record);
}

int KorvaneService::GetUpnpStatus(kors__UpnpStatus& status)
{
    return Call(soap_call_kors__GetUpnpStatus, status);
}

int KorvaneService::GetSslCertificates(std::vector<kors__SslCertificateShortInfo>& getSslCertificatesResult)
{
    ListAnswer<kors__GetSslCertificatesResponse, kors__SslCertificateShortInfo> answer(
        getSslCertificatesResult, &kors__GetSslCertificatesResponse::getSslCertificatesResult);
    return Call(soap_call_kors__GetSslCertificates, answer.record);
}

int KorvaneService::GetSslCertificate(std::wstring id, kors__SslCertificateInfo& info)
{
    return Call(soap_call_kors__GetSslCertificate, id, info);
}

int KorvaneService::DeleteSslCertificates(std::vector<std::wstring> idsToDelete,
                                          kors__DeleteSslCertificateResult* result)
{
    kors__DeleteSslCertificateResult ignored;
    return Call(soap_call_kors__DeleteSslCertificates, std::move(idsToDelete), result != nullptr ? *result : ignored);
}

int KorvaneService::ImportSslCertificateX509(std::vector<unsigned char> certificate, std::string privateKey,
                                             std::wstring& error)
{
    // The error text is part of the answer and separate from the returned status, so a caller has
    // to look at both.
    return Call(soap_call_kors__ImportSslCertificateX509, std::move(certificate), privateKey, error);
}

int KorvaneService::ImportSslCertificatePkcs12(std::vector<unsigned char> certificate, std::string password,
                                               std::wstring& error)
{
    return Call(soap_call_kors__ImportSslCertificatePkcs12, std::move(certificate), password, error);
}
