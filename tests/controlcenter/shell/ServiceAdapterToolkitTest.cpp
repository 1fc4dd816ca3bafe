/*
 * Checks the two helpers that connect the service adapter to wxWidgets: a sink that passes events
 * from a worker thread to a handler through its queue, and a reporter that writes error texts to
 * the wx log. Posting only queues an event; the handler runs when the application processes its
 * pending events.
 */
#include "ServiceAdapterToolkit.h"

#include "WxLogCapture.h"

#include <wx/app.h>

#include <gtest/gtest.h>

#include <thread>

using namespace KorvaneShell;

TEST(ServiceAdapterToolkitTest, EventsFromAnotherThreadArriveQueuedInOrderWithTheirIds)
{
    wxEvtHandler handler;
    std::vector<int> seen;
    handler.Bind(SERVICE_ADAPTER_EVENT, [&](ServiceAdapter::Event& event) { seen.push_back(event.GetId()); });
    QueuedEventSink sink(handler);
    std::thread poller([&] {
        for (int id = ServiceAdapter::ID_LOG_NEW_ERROR; id <= ServiceAdapter::ID_CONNECTION_FAILED; ++id)
            sink.Post(static_cast<ServiceAdapter::EventId>(id));
    });
    // Joining first means that all eight posts are finished, so an empty list proves queueing and
    // not just a slow thread.
    poller.join();
    EXPECT_TRUE(seen.empty()) << "never handled inside the sender";
    wxTheApp->ProcessPendingEvents();
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}), seen);

    ServiceAdapter::Event event(ServiceAdapter::ID_RULE_SET_CHANGED);
    std::unique_ptr<wxEvent> clone(event.Clone());
    EXPECT_EQ(SERVICE_ADAPTER_EVENT, clone->GetEventType());
    EXPECT_EQ(ServiceAdapter::ID_RULE_SET_CHANGED, clone->GetId());
    // The bound handler takes a ServiceAdapter::Event, so a copy must keep the derived class as
    // well as the type and id.
    EXPECT_NE(nullptr, dynamic_cast<ServiceAdapter::Event*>(clone.get()));
}

TEST(ServiceAdapterToolkitTest, ErrorTextsAreLoggedAsTheyAre)
{
    WxLogCapture log;
    LogErrorReporter().ShowError(L"Server communication error: \"100% %s %d\" (code: 12).");
    ASSERT_EQ(1u, log.Lines().size());
    EXPECT_EQ(wxLOG_Error, log.Lines()[0].level);
    const std::string text = "Error: Server communication error: \"100% %s %d\" (code: 12).";
    const std::string& line = log.Lines()[0].text;
    // Only the end is compared, since the log may put something before the text. The minimum keeps
    // a line that is too short from wrapping the subtraction, which would make substr throw
    // instead of failing the check.
    EXPECT_EQ(text, line.substr(line.size() - std::min(line.size(), text.size()))) << line;
}
