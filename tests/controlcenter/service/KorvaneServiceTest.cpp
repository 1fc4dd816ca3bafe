// The proxy: a missing context, and how outputs are reset and replaced.

#include "AdapterTestSupport.h"
#include "FakeControlService.h"
#include "KorvaneService.h"
#include "ServiceProtocol.h"

#include <gtest/gtest.h>

using namespace KorvaneTest;
using Reply = FakeControlService::Reply;

namespace {

// Sets only the message and a fixed level, so the tests tell records apart by their message alone.
kors__LogRecord Record(const char* message)
{
    kors__LogRecord record;
    record.message = message;
    record.level = 3;
    return record;
}

// Keeps the endpoint text beside the service, so the pointer handed to SetEndpoint stays valid for
// as long as the service is used. Members are destroyed in reverse order, so the text must stay
// declared before the service.
struct Proxy
{
    explicit Proxy(const std::string& to) : endpoint(to)
    {
        KorvaneProtocol::SetUpClientContext(*service.GetContext());
        // A positive gSOAP time-out counts seconds, so an answer that never comes ends the call
        // instead of hanging the test.
        service.GetContext()->recv_timeout = 10;
        service.SetEndpoint(endpoint.c_str());
    }
    std::string endpoint;
    KorvaneService service;
};

} // namespace

TEST(KorvaneService, WithoutAContextEveryCallIsOutOfMemoryAndNothingConnects)
{
    FakeControlService fake;
    KorvaneService service(nullptr);
    const std::string endpoint = fake.Endpoint();
    service.SetEndpoint(endpoint.c_str());
    // Both outputs start with values a reset would change: true would become false and the single
    // record would go.
    bool result = true;
    std::vector<kors__LogRecord> records{Record("kept")};
    kors__ServiceState state;
    EXPECT_EQ(service.Start(result), SOAP_EOM);
    EXPECT_EQ(service.GetLogRecords(5, records), SOAP_EOM);
    EXPECT_EQ(service.CheckState(state), SOAP_EOM);
    EXPECT_EQ(service.DeleteSslCertificates({L"x"}, nullptr), SOAP_EOM);
    EXPECT_TRUE(result);
    EXPECT_EQ(records.size(), 1u);
    EXPECT_EQ(fake.Connections(), 0);
}

TEST(KorvaneService, ListsAreReplacedOnSuccessEmptiedByAFailedAnswerAndKeptByAFailedSend)
{
    FakeControlService fake;
    FakeControlService::Answers answers;
    answers.records = {Record("first"), Record("second")};
    fake.SetAnswers(answers);
    Proxy proxy(fake.Endpoint());

    std::vector<kors__LogRecord> records{Record("old")};
    ASSERT_EQ(proxy.service.GetLogRecords(2, records), SOAP_OK);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].message, "first");
    EXPECT_EQ(records[1].message, "second");
    // The requested count 2 travels as the request's only field.
    EXPECT_EQ(fake.Requests("GetLogRecords")[0].fields, (std::vector<std::wstring>{L"2"}));

    // Sent, then the answer never came: the outputs were reset.
    fake.Script("GetLogRecords", Reply::Close);
    EXPECT_EQ(proxy.service.GetLogRecords(2, records), SOAP_EOF);
    EXPECT_TRUE(records.empty());
    kors__ServiceState state;
    // Values other than the defaults, so the zeros and false checked below can only come from the
    // reset.
    state.errorTime = 5;
    state.logSize = 6;
    state.isStarted = true;
    fake.Script("CheckState", Reply::Close);
    EXPECT_EQ(proxy.service.CheckState(state), SOAP_EOF);
    EXPECT_EQ(state.errorTime, 0);
    EXPECT_EQ(state.logSize, 0u);
    EXPECT_FALSE(state.isStarted);

    // Never sent: the outputs stay.
    const std::wstring closed = ClosedEndpoint();
    // Copying each wide character into a char is enough here, because an endpoint URL is plain
    // ASCII.
    Proxy nowhere(std::string(closed.begin(), closed.end()));
    records = {Record("kept")};
    // The connection is refused before anything is sent, which is what separates this case from
    // the closed answer above.
    EXPECT_EQ(nowhere.service.GetLogRecords(2, records), SOAP_TCP_ERROR);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, "kept");
}
