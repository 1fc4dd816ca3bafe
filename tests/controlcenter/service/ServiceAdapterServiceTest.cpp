// The adapter against the real korvane-service: every request once with its effect, and the events
// polling gives for changes made by the service, by another client and by the service's death.

#include "AdapterTestSupport.h"
#include "LoopbackSockets.h"
#include "ProtocolClient.h"
#include "ServiceInstance.h"
#include "TempFolder.h"
#include "TestCertificates.h"

#include <Korvane/Platform/TextCodec.h>
#include <Korvane/RuleSet.h>

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <thread>
#include <unistd.h>

using namespace KorvaneTest;
using std::chrono::milliseconds;

namespace {

// Converts with the platform's UTF-8 decoder and not with the C locale, so the results are the
// same in each locale the tests switch to.
std::wstring Wide(const std::string& utf8)
{
    return Korvane::Platform::Utf8ToWide(reinterpret_cast<const unsigned char*>(utf8.data()), utf8.size());
}

std::wstring WideEndpoint(const ServiceInstance& service)
{
    return Wide(service.Endpoint());
}

// An enabled rule from 127.0.0.1:input to a port that refuses.
std::string TunnelRule(const std::string& uuidTail, const std::string& name, uint16_t input)
{
    // The four-character tail completes three UUIDs that differ in the letter before it: B for the
    // rule, C for its input and D for its destination. Rules with different tails therefore don't
    // collide. The name goes into the XML unescaped, so it must not contain characters such as
    // quotes or ampersands.
    return "<TunnelRule Name=\"" + name + "\" IsEnabled=\"true\" ErrorsTreatment=\"error\" "
           "Uuid=\"8D4C2B1A-6E5F-4A3B-9C8D-7E6F5A4B" + uuidTail + "\"><FilterSet/><InputSet><Endpoint "
           "Uuid=\"8D4C2B1A-6E5F-4A3B-9C8D-7E6F5A4C" + uuidTail + "\"><CombinedAddress "
           "ResourceIdentifier=\"tcp://127.0.0.1:" + std::to_string(input) + "\" IsAcceptor=\"true\"/></Endpoint>"
           "</InputSet><DestinationSet><Endpoint Uuid=\"8D4C2B1A-6E5F-4A3B-9C8D-7E6F5A4D" + uuidTail +
           "\"><CombinedAddress ResourceIdentifier=\"tcp://127.0.0.1:" + std::to_string(UnusedLoopbackPort()) +
           "\"/></Endpoint></DestinationSet></TunnelRule>";
}

// Gives the UUID of the rule that TunnelRule builds from the same tail. The prefix here must match
// the one there, or requests would name a rule that doesn't exist.
std::wstring Uuid(const std::string& uuidTail)
{
    return Wide("8D4C2B1A-6E5F-4A3B-9C8D-7E6F5A4B" + uuidTail);
}

// Wraps any number of TunnelRule texts, one after the other, into a complete rule set.
Korvane::RuleSet Rules(const std::string& rules)
{
    return Korvane::RuleSet(Korvane::WideString(
        Wide("<?xml version=\"1.0\" encoding=\"UTF-8\"?><RuleSet Version=\"2.1\">" + rules + "</RuleSet>").c_str()));
}

std::vector<std::wstring> Names(const Korvane::RuleSet& rules)
{
    std::vector<std::wstring> names;
    for (uint32_t i = 0; i < rules.GetTunnels().GetSize(); ++i)
        names.push_back(rules.GetTunnels()[i].GetName().GetCStr());
    return names;
}

// Tries a real connection and closes it at once; a refused one arrives as an exception and counts
// as not accepting.
bool Accepts(uint16_t port)
{
    try {
        close(ConnectToLoopback(port));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The engine opens and closes inputs on its own thread.
bool BecomesAccepting(uint16_t port, bool accepting)
{
    // Tries up to 300 times with 10 ms between tries, about three seconds, and returns as soon as
    // the port is in the wanted state.
    for (int i = 0; i < 300; ++i) {
        if (Accepts(port) == accepting)
            return true;
        std::this_thread::sleep_for(milliseconds(10));
    }
    return false;
}

std::vector<unsigned char> Bytes(const std::string& text)
{
    return std::vector<unsigned char>(text.begin(), text.end());
}

// The test's own locale and the one services started meanwhile inherit.
class LocaleScope
{
public:
    // Passing null only asks for the current locale. The name is copied into a string because the
    // later setlocale calls may overwrite the buffer it points to.
    explicit LocaleScope(const char* name) : m_previous(std::setlocale(LC_ALL, nullptr))
    {
        // Remembers only the variables that were set, so the destructor can tell an unset one from
        // an empty one.
        for (const char* variable : {"LANG", "LC_ALL"}) {
            if (const char* value = std::getenv(variable))
                m_environment.emplace_back(variable, value);
        }
        setenv("LANG", name, 1);
        // LC_ALL takes precedence over LANG, so a value left in it would hide the locale chosen
        // here.
        unsetenv("LC_ALL");
        std::setlocale(LC_ALL, name);
    }
    ~LocaleScope()
    {
        // If LANG wasn't set before, nothing below restores it, so the value from the constructor
        // has to go first. LC_ALL needs no such step, as the constructor already removed it.
        unsetenv("LANG");
        for (const auto& variable : m_environment)
            setenv(variable.first.c_str(), variable.second.c_str(), 1);
        std::setlocale(LC_ALL, m_previous.c_str());
    }

private:
    std::string m_previous;
    std::vector<std::pair<std::string, std::string>> m_environment;
};

} // namespace

TEST(ServiceAdapterService, RuleRequestsChangeTheServiceAndNamesRoundTripInEveryLocale)
{
    for (const char* locale : {"C", "C.UTF-8"}) {
        // Must come first in the loop: the service started next inherits the environment, and
        // being destroyed last it restores the locale only after the adapter and its polling
        // thread are gone.
        LocaleScope scope(locale);
        ServiceInstance service;
        TestSeams seams;
        RecordingSink sink;
        // Sink and seams are declared before the adapter, which uses them from its polling thread,
        // and so outlive it.
        ServiceAdapter adapter(&sink, WideEndpoint(service), 0, 0, seams.Settings(milliseconds(200)));
        ASSERT_TRUE(sink.WaitFor(ServiceAdapter::ID_STARTED_CHANGED, milliseconds(5000))) << locale;

        // Counted before the request, so the wait below skips the started event that came with the
        // first connection and needs a new one.
        const std::size_t before = sink.Events().size();
        EXPECT_TRUE(adapter.Stop()) << locale;
        ASSERT_TRUE(sink.WaitFor(ServiceAdapter::ID_STARTED_CHANGED, milliseconds(3000), before)) << locale;
        EXPECT_FALSE(adapter.IsStarted());
        EXPECT_TRUE(adapter.Start()) << locale;
        // Start returns before polling has seen the engine run, so the state is watched for up to
        // three seconds.
        for (int i = 0; i < 300 && !adapter.IsStarted(); ++i)
            std::this_thread::sleep_for(milliseconds(10));
        EXPECT_TRUE(adapter.IsStarted()) << locale;

        const uint16_t input = UnusedLoopbackPort();
        // The name holds characters of two, three and four bytes in UTF-8, which a conversion
        // through the C locale would not carry.
        const std::string name = "R \xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80";
        EXPECT_TRUE(adapter.UpdateRules(Rules(TunnelRule("0001", name, input)))) << locale;
        Korvane::RuleSet rules;
        adapter.GetRuleSet(rules);
        EXPECT_EQ(Names(rules), (std::vector<std::wstring>{L"R é 中 😀"})) << locale;
        // Checks the effect at the engine itself: an enabled rule has its input port open, and a
        // disabled or deleted one has it closed.
        EXPECT_TRUE(BecomesAccepting(input, true)) << locale;

        EXPECT_TRUE(adapter.DisableRules({Uuid("0001")}));
        EXPECT_TRUE(BecomesAccepting(input, false)) << locale;
        // The same object is read into again and must show the new state, not a mixture with the
        // old one.
        adapter.GetRuleSet(rules);
        ASSERT_EQ(rules.GetTunnels().GetSize(), 1u);
        EXPECT_FALSE(rules.GetTunnels()[0].IsEnabled());
        EXPECT_TRUE(adapter.EnableRules({Uuid("0001")}));
        EXPECT_TRUE(BecomesAccepting(input, true)) << locale;
        EXPECT_TRUE(adapter.DeleteRules({Uuid("0001")}));
        EXPECT_TRUE(BecomesAccepting(input, false)) << locale;
        adapter.GetRuleSet(rules);
        // An empty answer replaces the rule still held from the read before.
        EXPECT_EQ(rules.GetSize(), 0u);
        EXPECT_TRUE(seams.errors.m_texts.empty()) << locale;

        // With the service gone, each of the four changing requests must return false and show one
        // error, hence the count of 4 below.
        service.Kill();
        EXPECT_FALSE(adapter.EnableRules({Uuid("0001")}));
        EXPECT_FALSE(adapter.DisableRules({Uuid("0001")}));
        EXPECT_FALSE(adapter.DeleteRules({Uuid("0001")}));
        EXPECT_FALSE(adapter.UpdateRules(Rules(TunnelRule("0002", "x", input))));
        EXPECT_EQ(seams.errors.m_texts.size(), 4u);
    }
}

TEST(ServiceAdapterService, StateLogAdapterUpnpAndMigrateRequests)
{
    ServiceInstance service;
    TestSeams seams;
    ServiceAdapter adapter(WideEndpoint(service), seams.Settings());

    std::vector<kors__LogRecord> records;
    adapter.GetLogRecords(10, records);
    EXPECT_FALSE(records.empty());
    EXPECT_LE(records.size(), 10u);
    // Two different levels are written and read back, so at least one of them differs from the
    // level the service started with.
    adapter.SetLogLevel(LOG_LEVEL_ERROR);
    EXPECT_EQ(adapter.GetLogLevel(), LOG_LEVEL_ERROR);
    adapter.SetLogLevel(LOG_LEVEL_DEBUG);
    EXPECT_EQ(adapter.GetLogLevel(), LOG_LEVEL_DEBUG);

    std::vector<kors__NetworkAdapterInfo> adapters;
    adapter.GetNetworkAdapters(true, adapters);
    ASSERT_GE(adapters.size(), 2u);
    EXPECT_EQ(adapters[0].id, "all");
    EXPECT_EQ(adapters[1].id, "loopback");

    std::wstring external = L"unset";
    std::wstring local = L"unset";
    // False here is not a failed request, since no error is shown by the end of the test. The
    // service answered without giving an address, so the caller's string is overwritten with an
    // empty one, whereas a failed request leaves it alone.
    EXPECT_FALSE(adapter.GetUpnpStatus(external, local));
    EXPECT_EQ(external, L"");
    EXPECT_EQ(adapter.GetCachedUpnpStatus(), std::optional<std::wstring>(L""));

    EXPECT_TRUE(adapter.Migrate());
    EXPECT_TRUE(seams.errors.m_texts.empty());
}

TEST(ServiceAdapterService, CertificatesAreImportedListedReadAndDeleted)
{
    ServiceInstance service;
    TestSeams seams;
    ServiceAdapter adapter(WideEndpoint(service), seams.Settings());

    EVP_PKEY* key = GetRsaKey();
    X509* plain = NewSelfSignedCertificate(key, "plain.example");
    X509* bundled = NewSelfSignedCertificate(key, "bundled.example");
    adapter.ImportSslCertificateX509(Bytes(GetDer(plain)), GetPrivateKeyPem(key));
    // The same non-ASCII password locks the bundle and opens it, so the import works only if its
    // bytes reach the service unchanged.
    adapter.ImportSslCertificatePkcs12(Bytes(GetPkcs12(key, bundled, "pässword")), "pässword");
    EXPECT_TRUE(seams.errors.m_texts.empty());

    std::vector<kors__SslCertificateShortInfo> certificates;
    adapter.GetSslCertificates(certificates);
    ASSERT_EQ(certificates.size(), 2u);
    std::vector<std::wstring> ids;
    for (const kors__SslCertificateShortInfo& certificate : certificates) {
        EXPECT_TRUE(certificate.isPrivate);
        // The service chooses the ids, so they are gathered here for the deletion at the end.
        ids.push_back(certificate.id);
        kors__SslCertificateInfo info;
        adapter.GetSslCertificate(certificate.id, info);
        // The full record is fetched by id and must describe the same certificate as its short
        // entry in the list.
        EXPECT_EQ(info.id, certificate.id);
        EXPECT_EQ(info.subjectCommonName, certificate.subjectCommonName);
    }

    // A key of another certificate: the service's own text, shown as it came.
    EVP_PKEY* other = NewEcKey();
    X509* mismatched = NewSelfSignedCertificate(key, "mismatched.example");
    // Sends the same mismatched pair straight to the service to learn its error text, so the test
    // doesn't depend on the service's wording.
    ProtocolClient call(service.Endpoint());
    std::wstring expected;
    // The call itself succeeds: the service reports the rejected key inside its normal answer and
    // not as a fault.
    ASSERT_EQ(
        call(soap_call_kors__ImportSslCertificateX509, Bytes(GetDer(mismatched)), GetPrivateKeyPem(other), expected),
        SOAP_OK);
    ASSERT_FALSE(expected.empty());
    adapter.ImportSslCertificateX509(Bytes(GetDer(mismatched)), GetPrivateKeyPem(other));
    EXPECT_EQ(seams.errors.m_texts, (std::vector<std::wstring>{expected}));

    kors__SslCertificateInfo unknown;
    // A value other than zero, so the check below shows that the output was reset for an unknown
    // id.
    unknown.keySize = 7;
    adapter.GetSslCertificate(L"no such id", unknown);
    EXPECT_EQ(unknown.id, L"");
    EXPECT_EQ(unknown.keySize, 0);

    adapter.DeleteSslCertificates(ids);
    adapter.GetSslCertificates(certificates);
    EXPECT_TRUE(certificates.empty());
    // Still only the error of the mismatched key: asking for an unknown id showed none.
    EXPECT_EQ(seams.errors.m_texts.size(), 1u);
    X509_free(plain);
    X509_free(bundled);
    X509_free(mismatched);
    EVP_PKEY_free(other);
}

TEST(ServiceAdapterService, PollingReportsChangesOfAnotherClientTheLogAndTheServiceDying)
{
    // Lives outside the service so that the second instance below finds the rules of the first
    // one.
    TempFolder data;
    // Held by a pointer so the service can be replaced while the adapter keeps polling the same
    // endpoint.
    std::unique_ptr<ServiceInstance> service(new ServiceInstance(data.GetPath(), {}));
    const std::string endpoint = service->Endpoint();
    TestSeams seams;
    RecordingSink sink;
    const milliseconds interval(300);
    ServiceAdapter adapter(&sink, Wide(endpoint), 0, 0, seams.Settings(interval));
    // The service may answer before its engine runs: the start state can come with a later poll.
    ASSERT_TRUE(sink.WaitFor(ServiceAdapter::ID_LOG_SIZE_CHANGED, milliseconds(5000)));
    ASSERT_TRUE(sink.WaitFor(ServiceAdapter::ID_STARTED_CHANGED, milliseconds(5000)));
    // Each id once, log times aside (the service's own start-up may log errors and warnings).
    std::vector<int> first;
    for (const int id : sink.Events()) {
        // Skips the log time events, which relies on their ids being no higher than
        // ID_LOG_NEW_WARNING, and keeps each remaining id at its first appearance.
        if (id > ServiceAdapter::ID_LOG_NEW_WARNING && std::find(first.begin(), first.end(), id) == first.end())
            first.push_back(id);
    }
    // Two orders are right, depending on whether the engine already ran at the first poll: the
    // started event comes either straight after the connection or last, with a later poll.
    const std::vector<int> engineRunning{ServiceAdapter::ID_CONNECTION_ESTABLISHED, ServiceAdapter::ID_STARTED_CHANGED,
                                         ServiceAdapter::ID_RULE_SET_CHANGED, ServiceAdapter::ID_LOG_SIZE_CHANGED};
    const std::vector<int> engineStarting{ServiceAdapter::ID_CONNECTION_ESTABLISHED, ServiceAdapter::ID_RULE_SET_CHANGED,
                                          ServiceAdapter::ID_LOG_SIZE_CHANGED, ServiceAdapter::ID_STARTED_CHANGED};
    EXPECT_TRUE(first == engineRunning || first == engineStarting) << ::testing::PrintToString(first);

    // Another client changes the rules and stops the engine: each shows within one poll.
    ProtocolClient call(endpoint);
    // Counted before the change is made, so an event that arrives before the wait begins is still
    // found.
    std::size_t seen = sink.Events().size();
    kors__UpdateRulesResult updated;
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><RuleSet Version=\"2.1\">" +
                            TunnelRule("0001", "other", UnusedLoopbackPort()) + "</RuleSet>";
    ASSERT_EQ(call(soap_call_kors__UpdateRules, Wide(xml), updated), SOAP_OK);
    // Two intervals and half a second: the change can just miss one poll, and the next one needs
    // time to finish.
    EXPECT_TRUE(sink.WaitFor(ServiceAdapter::ID_RULE_SET_CHANGED, interval * 2 + milliseconds(500), seen));
    seen = sink.Events().size();
    bool result = false;
    ASSERT_EQ(call(soap_call_kors__Stop, result), SOAP_OK);
    EXPECT_TRUE(sink.WaitFor(ServiceAdapter::ID_STARTED_CHANGED, interval * 2 + milliseconds(500), seen));
    EXPECT_FALSE(adapter.IsStarted());

    // An input already taken writes an error to the log when the engine starts; the service's times
    // count seconds, so the error must come in a later second than any before it.
    LoopbackListener taken;
    std::this_thread::sleep_for(milliseconds(1100));
    seen = sink.Events().size();
    const std::string clash = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><RuleSet Version=\"2.1\">" +
                              TunnelRule("0002", "clash", taken.Port()) + "</RuleSet>";
    // The engine is stopped at this point, so the clash shows only once Start tries to open the
    // input.
    ASSERT_EQ(call(soap_call_kors__UpdateRules, Wide(clash), updated), SOAP_OK);
    ASSERT_EQ(call(soap_call_kors__Start, result), SOAP_OK);
    EXPECT_TRUE(sink.WaitFor(ServiceAdapter::ID_LOG_NEW_ERROR, interval * 2 + milliseconds(500), seen));
    kors__DeleteRulesResult deleted;
    // The clashing rule has to go before the engine is started again, as the rest of the test
    // needs it running when the service dies.
    ASSERT_EQ(call(soap_call_kors__DeleteRules, std::vector<std::wstring>{Uuid("0002")}, deleted), SOAP_OK);
    ASSERT_EQ(call(soap_call_kors__Start, result), SOAP_OK);
    ASSERT_TRUE(result);
    for (int i = 0; i < 300 && !adapter.IsStarted(); ++i)
        std::this_thread::sleep_for(milliseconds(10));
    ASSERT_TRUE(adapter.IsStarted());

    // Killed: lost after the re-polls, then failed every interval.
    std::this_thread::sleep_for(interval * 2);
    seen = sink.Events().size();
    service->Kill();
    ASSERT_TRUE(sink.WaitFor(ServiceAdapter::ID_CONNECTION_FAILED, milliseconds(5000), seen));
    // Three events are needed: the loss and two failures, the second of which shows that polling
    // goes on.
    ASSERT_TRUE(sink.WaitForCount(seen + 3, milliseconds(5000)));
    std::vector<int> events = sink.Events();
    EXPECT_EQ(std::vector<int>(events.begin() + seen, events.begin() + seen + 3),
              (std::vector<int>{ServiceAdapter::ID_CONNECTION_LOST, ServiceAdapter::ID_CONNECTION_FAILED,
                                ServiceAdapter::ID_CONNECTION_FAILED}));
    const std::vector<Clock::time_point> times = sink.Times();
    // Compares the two failures, not the loss and the first failure. They must be an interval
    // apart less 30 ms of timer tolerance, so at least 270 ms.
    EXPECT_GE(times[seen + 2] - times[seen + 1], interval - milliseconds(30));

    // Back on the same endpoint: connected, the rules reload, the engine runs.
    seen = sink.Events().size();
    // The new service is constructed before reset destroys the old object. That works because the
    // old process was killed and no longer holds the endpoint.
    service.reset(new ServiceInstance(data.GetPath(), {"--endpoint", endpoint}));
    ASSERT_TRUE(sink.WaitFor(ServiceAdapter::ID_CONNECTION_ESTABLISHED, milliseconds(5000), seen));
    ASSERT_TRUE(sink.WaitFor(ServiceAdapter::ID_RULE_SET_CHANGED, milliseconds(2000), seen));
    events = sink.Events();
    std::size_t up = seen;
    // Further failures may lie between the count and the new connection, so its position is
    // searched for. The wait above has already seen the event, so the loop ends within the vector.
    while (events[up] != ServiceAdapter::ID_CONNECTION_ESTABLISHED)
        ++up;
    ASSERT_GE(events.size(), up + 2);
    // No started event comes in between: the adapter last knew the engine as running and finds it
    // running again, so only the rules are reported.
    EXPECT_EQ(events[up + 1], ServiceAdapter::ID_RULE_SET_CHANGED) << "the engine was running when it died";
    EXPECT_TRUE(adapter.IsConnected());
    EXPECT_TRUE(adapter.IsStarted());
    EXPECT_TRUE(seams.errors.m_texts.empty());
}
