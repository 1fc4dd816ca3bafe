#pragma once

#include "soapH.h"

#include <string>
#include <vector>

// The client's proxy of the Korvane service: one owned SOAP context and one call per operation, each
// returning the runtime's status unchanged (0 on success). Outputs are reset once the request has gone
// out and filled when the whole answer has been read: a failure while sending leaves them as they were,
// one while receiving at their defaults; lists are replaced, never appended to. Not safe for concurrent
// use: the owner serialises every call.
class KorvaneService
{
public:
    // A context of the runtime's defaults with the protocol's namespace table.
    KorvaneService();
    // Takes the context over; a null one answers every call with 20 (out of memory) and sends nothing.
    explicit KorvaneService(soap* context);
    virtual ~KorvaneService();
    KorvaneService(const KorvaneService&) = delete;
    KorvaneService& operator=(const KorvaneService&) = delete;

    // Null when it could not be allocated.
    soap* GetContext() const { return m_context; }
    // Not owned: the text must outlive the proxy. The placeholder "No" never connects.
    void SetEndpoint(const char* endpoint) { m_endpoint = endpoint; }

    virtual int Start(bool& startServerResult);
    virtual int Stop(bool& stopServerResult);
    virtual int IsStarted(bool& isServerStartedResult);
    virtual int GetRuleSet(std::string& getRuleListResult);
    virtual int CheckState(kors__ServiceState& state);
    virtual int UpdateRules(std::wstring sereleasedRulesToUpdate, kors__UpdateRulesResult* result);
    virtual int EnableRules(std::vector<std::wstring> rulesUuidsToEnable, kors__EnableRulesResult* result);
    virtual int DisableRules(std::vector<std::wstring> rulesUuidsToDisable, kors__DisableRulesResult* result);
    virtual int DeleteRules(std::vector<std::wstring> rulesUuidsToDelete, kors__DeleteRulesResult* result);
    virtual int GetLogRecords(unsigned int recordsNumber, std::vector<kors__LogRecord>& getLogRecordsResult);
    virtual int SetLogLevel(kors__LogLevel logLevel, kors__SetLogLevelResult* result);
    virtual int GetLogLevel(kors__LogLevel& getLogLevelResult);
    virtual int Migrate(bool& migrateResult);
    virtual int GetNetworkAdapters(std::vector<kors__NetworkAdapterInfo>& getNetworkAdaptersResult);
    virtual int GetUpnpStatus(kors__UpnpStatus& status);
    virtual int GetSslCertificates(std::vector<kors__SslCertificateShortInfo>& getSslCertificatesResult);
    virtual int GetSslCertificate(std::wstring id, kors__SslCertificateInfo& info);
    virtual int DeleteSslCertificates(std::vector<std::wstring> idsToDelete, kors__DeleteSslCertificateResult* result);
    virtual int ImportSslCertificateX509(std::vector<unsigned char> certificate, std::string privateKey,
                                         std::wstring& error);
    virtual int ImportSslCertificatePkcs12(std::vector<unsigned char> certificate, std::string password,
                                           std::wstring& error);

private:
    // Frees what the runtime kept of the previous answer (already copied out), then calls the stub.
    template <typename Stub, typename... Arguments>
    int Call(Stub stub, Arguments&&... arguments);

    soap* m_context;
    const char* m_endpoint;
};
