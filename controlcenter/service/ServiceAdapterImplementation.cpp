/*
 * Turns requests into SOAP calls over one proxy, which the polling thread uses too. An operation
 * hands GuardedCall a lambda with the stub call, a receive limit and whether a poll should follow;
 * GuardedCall locks m_mutex, sets the time-outs, makes the call and returns, or throws when it
 * failed. A communication failure is thus an exception, not a return value. What a request changes
 * reaches the event sink through the polling thread, which compares the service's state with the
 * last one seen. The sink pointer has its own mutex, m_sinkMutex.
 */
#include "ServiceAdapterImplementation.h"

#include "ServiceErrorTexts.h"
#include "ServiceProtocol.h"

#include <Korvane/Platform/TextCodec.h>
#include <Korvane/RuleSet.h>

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

std::wstring Widen(const std::string& utf8)
{
    return Korvane::Platform::Utf8ToWide(reinterpret_cast<const unsigned char*>(utf8.data()), utf8.size());
}

// The runtime takes seconds, or microseconds as a negative number.
int SoapTimeout(milliseconds limit)
{
    // Whole seconds pass as they are, 30000 ms as 30; other limits become negative microseconds,
    // 2500 ms as -2500000. Zero gives 0, which the runtime takes as no time-out. The microseconds
    // must fit an int, so a limit with a fraction has to stay below about 2147 seconds.
    if (limit.count() % 1000 == 0)
        return static_cast<int>(limit.count() / 1000);
    return -static_cast<int>(limit.count() * 1000);
}

// A receive time-out and a connection found closed both give -1; only the time taken tells them apart.
bool Outlasted(Clock::time_point start, milliseconds limit)
{
    // Nine tenths of the limit already count as a time-out, so a wait that ends a little early is
    // not taken for a closed connection: for 30000 ms the border is 27000 ms.
    return Clock::now() - start >= limit - limit / 10;
}

} // namespace

ServiceAdapter::Implementation::ConnectionError::ConnectionError(const wchar_t* text) : LocalException(text) {}

Korvane::UniquePtr<Korvane::LocalException> ServiceAdapter::Implementation::ConnectionError::Clone() const
{
    // Copies with the full type, so a failure kept through a LocalException pointer is still a
    // ConnectionError.
    return Korvane::UniquePtr<Korvane::LocalException>(new ConnectionError(*this));
}

ServiceAdapter::Implementation::Implementation(EventSink* handler, const std::wstring& endpoint,
                                               int64_t lastKnownErrorTime, int64_t lastKnownWarnTime,
                                               const Settings& settings, bool polling)
    : m_handler(handler),
      m_narrowEndpoint(Korvane::Platform::WideToUtf8(endpoint.data(), endpoint.size())),
      m_endpoint(endpoint),
      m_limits(settings.timeLimits),
      m_pollInterval(settings.pollInterval),
      m_lastErrorTime(lastKnownErrorTime),
      m_lastWarnTime(lastKnownWarnTime)
{
    if (soap* context = m_proxy.GetContext())
        KorvaneProtocol::SetUpClientContext(*context);
    // The pointer leads into a member that does not change after construction, so it stays valid
    // from call to call.
    m_proxy.SetEndpoint(m_narrowEndpoint.c_str());
    if (!polling)
        return;
    // Started only now, when the proxy is set up: PollLoop uses the same context, and the set-up
    // above runs without the mutex.
    m_pollingThread = std::thread([this] { PollLoop(); });
    // The first poll at once, not after a whole interval.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_signals.SetRefresh();
}

ServiceAdapter::Implementation::~Implementation()
{
    // Events go first, so a poll that is still running posts nothing more. The join must not hold
    // m_mutex: that poll may need it to finish, and both threads would wait for ever.
    CutEvents();
    if (m_pollingThread.joinable()) {
        m_signals.SetStop();
        m_pollingThread.join();
    }
}

void ServiceAdapter::Implementation::CutEvents()
{
    // PostEvent holds this mutex while it posts, so after the return no post is under way and the
    // sink is not used again. Taking m_mutex instead could mean waiting for a whole SOAP call.
    std::lock_guard<std::mutex> lock(m_sinkMutex);
    m_handler = nullptr;
}

void ServiceAdapter::Implementation::ApplyLimits(milliseconds receive)
{
    soap* context = m_proxy.GetContext();
    if (context == nullptr)
        return;
    // Needed before each call, because polls and requests with different limits share the context
    // and the values of the last one would still be in force.
    context->connect_timeout = SoapTimeout(m_limits.connect);
    context->send_timeout = SoapTimeout(receive);
    context->recv_timeout = SoapTimeout(receive);
}

template <typename Call>
void ServiceAdapter::Implementation::GuardedCall(Call call, After after, milliseconds limit)
{
    std::unique_lock<std::recursive_mutex> lock(m_mutex);
    ApplyLimits(limit);
    Clock::time_point start = Clock::now();
    int status = call(m_proxy);
    // Sent again only when the kept-alive connection was found closed: after a time-out the service may
    // have carried the request out.
    if (status == SOAP_EOF && !Outlasted(start, limit)) {
        // Lets a waiting poll or request go first, unless the caller holds the recursive mutex
        // itself, as GetRuleSet does. Whoever ran in between may have set other time-outs, so they
        // are applied again, and the second try is timed from its own start.
        lock.unlock();
        lock.lock();
        ApplyLimits(limit);
        start = Clock::now();
        status = call(m_proxy);
    }
    if (status != SOAP_OK) {
        // With a limit of 30000 ms, a -1 after 200 ms on the second try goes to RaiseError; a -1
        // after 28000 ms, on either try, is reported as no answer.
        if (status == SOAP_EOF && Outlasted(start, limit))
            throw ConnectionError(ServiceErrorTexts::NoAnswer(limit).c_str());
        RaiseError(status);
    }
    // The poll finds the change and posts the events for it. PollLoop resets the signal under the
    // same mutex and before it polls, so a change made after that reset asks for a poll of its
    // own.
    if (after == After::Refresh && m_pollingThread.joinable())
        m_signals.SetRefresh();
}

void ServiceAdapter::Implementation::RaiseError(int status)
{
    soap* context = m_proxy.GetContext();
    std::wstring text;
    if (status == SOAP_UDP_ERROR || status == SOAP_TCP_ERROR)
        text = ServiceErrorTexts::ConnectionFailure(status);
    else if (context == nullptr)
        text = ServiceErrorTexts::CommunicationError("Out of memory", status);
    else
        text = ServiceErrorTexts::CommunicationError(KorvaneProtocol::DescribeFault(*context), status);
    // What is left of a failed answer must not be read as the next one.
    if (context != nullptr)
        soap_force_closesock(context);
    throw ConnectionError(text.c_str());
}

bool ServiceAdapter::Implementation::Start()
{
    bool result = false;
    // A false result is the service's own answer; a failed call throws before the return.
    GuardedCall([&](KorvaneService& proxy) { return proxy.Start(result); }, After::Refresh, m_limits.longTransfer);
    return result;
}

bool ServiceAdapter::Implementation::Stop()
{
    bool result = false;
    GuardedCall([&](KorvaneService& proxy) { return proxy.Stop(result); }, After::Refresh, m_limits.longTransfer);
    return result;
}

bool ServiceAdapter::Implementation::UpdateRules(const std::wstring& xml)
{
    GuardedCall([&](KorvaneService& proxy) { return proxy.UpdateRules(xml, nullptr); }, After::Refresh,
                m_limits.transfer);
    // Reached only when nothing was thrown, so callers learn of a failure from the exception. The
    // same holds for the other operations that end in a fixed true.
    return true;
}

bool ServiceAdapter::Implementation::GetRuleSet(Korvane::RuleSet& rules)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::string text;
    GuardedCall([&](KorvaneService& proxy) { return proxy.GetRuleSet(text); }, After::Nothing, m_limits.transfer);
    try {
        // Parsed into a local object and swapped in only when complete, so XML that cannot be read
        // leaves the caller's rules as they were.
        Korvane::RuleSet received(Korvane::WideString(Widen(text).c_str()));
        received.Swap(rules);
    } catch (const Korvane::InvalidXmlException& e) {
        throw ServiceError(e.GetWhat());
    }
    return true;
}

bool ServiceAdapter::Implementation::DeleteRules(const std::vector<std::wstring>& uuids)
{
    GuardedCall([&](KorvaneService& proxy) { return proxy.DeleteRules(uuids, nullptr); }, After::Refresh,
                m_limits.transfer);
    return true;
}

bool ServiceAdapter::Implementation::EnableRules(const std::vector<std::wstring>& uuids)
{
    GuardedCall([&](KorvaneService& proxy) { return proxy.EnableRules(uuids, nullptr); }, After::Refresh,
                m_limits.transfer);
    return true;
}

bool ServiceAdapter::Implementation::DisableRules(const std::vector<std::wstring>& uuids)
{
    GuardedCall([&](KorvaneService& proxy) { return proxy.DisableRules(uuids, nullptr); }, After::Refresh,
                m_limits.transfer);
    return true;
}

bool ServiceAdapter::Implementation::GetLogRecords(uint32_t number, std::vector<kors__LogRecord>& records)
{
    GuardedCall([&](KorvaneService& proxy) { return proxy.GetLogRecords(number, records); }, After::Nothing,
                m_limits.transfer);
    return true;
}

bool ServiceAdapter::Implementation::SetLogLevel(kors__LogLevel level)
{
    // No refresh, since ProcessState does not compare the log level.
    GuardedCall([&](KorvaneService& proxy) { return proxy.SetLogLevel(level, nullptr); }, After::Nothing,
                m_limits.transfer);
    return true;
}

kors__LogLevel ServiceAdapter::Implementation::GetLogLevel()
{
    kors__LogLevel level = LOG_LEVEL_INFO;
    GuardedCall([&](KorvaneService& proxy) { return proxy.GetLogLevel(level); }, After::Nothing, m_limits.transfer);
    return level;
}

bool ServiceAdapter::Implementation::GetNetworkAdapters(bool refresh, std::vector<kors__NetworkAdapterInfo>& adapters)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // An empty cache counts as not fetched, so a service that reports no adapters is asked every
    // time.
    if (refresh || m_adapters.empty()) {
        // Filled apart from the cache: if the call throws, the last good list stays.
        std::vector<kors__NetworkAdapterInfo> fetched;
        GuardedCall([&](KorvaneService& proxy) { return proxy.GetNetworkAdapters(fetched); }, After::Nothing,
                    m_limits.transfer);
        m_adapters.swap(fetched);
    }
    adapters = m_adapters;
    return true;
}

bool ServiceAdapter::Implementation::Migrate()
{
    bool result = false;
    GuardedCall([&](KorvaneService& proxy) { return proxy.Migrate(result); }, After::Nothing, m_limits.longTransfer);
    return result;
}

bool ServiceAdapter::Implementation::GetUpnpStatus(std::wstring& externalAddress, std::wstring& localAddress)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    kors__UpnpStatus status;
    GuardedCall(
        [&](KorvaneService& proxy) {
            // Emptied before each try, so after a failure GetCachedUpnpStatus gives an empty
            // address and not an outdated one. The outer lock keeps other threads from seeing the
            // value in between.
            m_lastExternalAddress = std::string();
            return proxy.GetUpnpStatus(status);
        },
        After::Nothing, m_limits.longTransfer);
    m_lastExternalAddress = status.externalIp;
    externalAddress = Widen(status.externalIp);
    localAddress = Widen(status.localIp);
    return status.isDeviceExist;
}

std::optional<std::wstring> ServiceAdapter::Implementation::GetCachedUpnpStatus()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // No value means that GetUpnpStatus has not been tried yet; an empty string means that it was,
    // without an address to show for it.
    if (!m_lastExternalAddress)
        return std::nullopt;
    return Widen(*m_lastExternalAddress);
}

bool ServiceAdapter::Implementation::GetSslCertificates(std::vector<kors__SslCertificateShortInfo>& certificates)
{
    GuardedCall([&](KorvaneService& proxy) { return proxy.GetSslCertificates(certificates); }, After::Nothing,
                m_limits.transfer);
    return true;
}

bool ServiceAdapter::Implementation::GetSslCertificate(const std::wstring& id, kors__SslCertificateInfo& certificate)
{
    GuardedCall([&](KorvaneService& proxy) { return proxy.GetSslCertificate(id, certificate); }, After::Nothing,
                m_limits.transfer);
    return true;
}

bool ServiceAdapter::Implementation::DeleteSslCertificates(const std::vector<std::wstring>& ids)
{
    GuardedCall([&](KorvaneService& proxy) { return proxy.DeleteSslCertificates(ids, nullptr); }, After::Nothing,
                m_limits.transfer);
    return true;
}

std::wstring ServiceAdapter::Implementation::ImportSslCertificateX509(const std::vector<unsigned char>& certificate,
                                                                      const std::string& privateKey)
{
    std::wstring error;
    GuardedCall(
        [&](KorvaneService& proxy) {
            // A second try starts without text from the first, since any text left here would read
            // as a refused certificate.
            error.clear();
            return proxy.ImportSslCertificateX509(certificate, privateKey, error);
        },
        After::Nothing, m_limits.transfer);
    return error;
}

std::wstring ServiceAdapter::Implementation::ImportSslCertificatePkcs12(const std::vector<unsigned char>& certificate,
                                                                        const std::string& password)
{
    std::wstring error;
    GuardedCall(
        [&](KorvaneService& proxy) {
            error.clear();
            return proxy.ImportSslCertificatePkcs12(certificate, password, error);
        },
        After::Nothing, m_limits.transfer);
    return error;
}
