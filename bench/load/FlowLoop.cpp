/*
 * Drives many non-blocking sockets from one thread. Run waits on epoll and passes a ready socket
 * to its flow's Pump, which works until the socket would block, because flow sockets are reported
 * on changes only; when Pump returns false, the loop closes the socket and destroys the flow.
 * TransferFlow alternates between Send and Receive until its Plan is fulfilled and then records
 * the outcome in a Tally, while EchoFlow returns what it reads. Listening sockets sit in the same
 * loop and add a new flow for an accepted connection.
 */
#include "FlowLoop.h"

#include "Sockets.h"

#include <algorithm>
#include <cerrno>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace KorvaneLoad {

namespace {

// Looks at errno, so it has to be called straight after the failed call.
bool WouldBlock()
{
    return errno == EAGAIN || errno == EWOULDBLOCK;
}

} // namespace

void Tally::Record(bool intact)
{
    ++ended;
    if (!intact)
        ++damaged;
}

// The byte counts and the expected verdict are copied out because they run down during the
// transfer. The tally is kept by reference and must outlive the flow.
TransferFlow::TransferFlow(const Plan& plan, Tally& tally)
    : m_plan(plan),
      m_send(plan.send),
      m_sendPattern(plan.sendSeed),
      m_receive(plan.receive),
      m_receivePattern(plan.receiveSeed),
      m_expectsVerdict(plan.expectsVerdict),
      m_tally(tally)
{
}

bool TransferFlow::IsSent() const
{
    return m_prefixSent == m_plan.prefix.size() && m_send == 0 && (!m_plan.sendsVerdict || m_verdictSent);
}

// Returns false in every case, so that Pump can pass the result on as "ended". The callback runs
// before the loop closes the socket, and only if neither the caller nor an earlier check found
// damage.
bool TransferFlow::End(bool intact)
{
    if (intact && m_intact && m_plan.onComplete)
        m_plan.onComplete();
    m_tally.Record(intact && m_intact);
    return false;
}

// Works through prefix, pattern and verdict in that order. True means that the socket is full or
// that nothing is due at the moment, not that everything was sent.
bool TransferFlow::Send(int fd, bool& sent)
{
    sent = false;
    for (;;) {
        const char* data;
        std::size_t size;
        char verdict = m_intact ? VERDICT_INTACT : VERDICT_DAMAGED;
        if (m_prefixSent < m_plan.prefix.size()) {
            data = m_plan.prefix.data() + m_prefixSent;
            size = m_plan.prefix.size() - m_prefixSent;
        } else if (m_send > 0) {
            // With 100000 bytes left this offers 65536, then 34464 if the socket took them all.
            size = std::size_t(std::min<uint64_t>(m_send, Pattern::MAX_CHUNK));
            data = m_sendPattern.Next(size);
        } else if (m_plan.sendsVerdict && !m_verdictSent && IsReceived()) {
            // Held back until the last expected byte was checked, so the verdict covers the whole
            // upload.
            data = &verdict;
            size = 1;
        } else
            return true;
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
        // that would end the process.
        const ssize_t written = ::send(fd, data, size, MSG_NOSIGNAL);
        if (written < 0)
            return WouldBlock() || errno == EINTR;
        sent = true;
        // Nothing has changed since the data was chosen, so the same tests find the stage it came
        // from.
        if (m_prefixSent < m_plan.prefix.size())
            m_prefixSent += std::size_t(written);
        else if (m_send > 0) {
            // Advances only by what the socket accepted; the next round offers the rest again.
            m_sendPattern.Advance(std::size_t(written));
            m_send -= uint64_t(written);
        } else
            m_verdictSent = true;
    }
}

bool TransferFlow::Receive(int fd, bool& received, bool& closed)
{
    // Shared by all flows on a thread, which works because nothing in it is kept from one call to
    // the next.
    thread_local std::vector<char> buffer(Pattern::MAX_CHUNK);
    received = false;
    closed = false;
    for (;;) {
        // Once everything arrived only the peer's close is awaited; any more bytes are damage.
        const std::size_t wanted =
            m_receive > 0 ? std::size_t(std::min<uint64_t>(m_receive, buffer.size())) : buffer.size();
        const ssize_t got = ::recv(fd, buffer.data(), wanted, 0);
        if (got < 0)
            return WouldBlock() || errno == EINTR;
        if (got == 0) {
            closed = true;
            return true;
        }
        received = true;
        std::size_t size = std::size_t(got);
        const std::size_t patternBytes = std::size_t(std::min<uint64_t>(m_receive, size));
        // Damage is noted but reading goes on, so that a server still reaches the point where it
        // can send its verdict.
        if (patternBytes > 0 && !m_receivePattern.Verify(buffer.data(), patternBytes))
            m_intact = false;
        m_receive -= patternBytes;
        size -= patternBytes;
        if (size == 0)
            continue;
        // Only a single intact verdict passes. A damaged verdict, a second byte or bytes nobody
        // expected end the flow as damaged.
        if (m_expectsVerdict && size == 1 && buffer[patternBytes] == VERDICT_INTACT)
            m_expectsVerdict = false;
        else {
            m_intact = false;
            return false;
        }
        if (IsReceived() && !m_plan.awaitsClose)
            return true;
    }
}

bool TransferFlow::Pump(int fd)
{
    // Repeats until a round moves nothing. A server that has just read the last upload byte must
    // come back to Send for its verdict: the client is waiting for it, so no further event can be
    // relied on.
    for (;;) {
        bool sent = false;
        bool received = false;
        bool closed = false;
        if (!Send(fd, sent) || !Receive(fd, received, closed))
            return End(false);
        const bool complete = IsSent() && IsReceived();
        // A close is a good end only for the side that waits for it, and only after both
        // directions are finished.
        if (closed)
            return End(complete && m_plan.awaitsClose);
        if (complete && !m_plan.awaitsClose)
            return End(true);
        // The verdict may have become due while receiving: go round once more.
        if (!sent && !received)
            return true;
    }
}

// Reads again only when the previous bytes are all sent back, so one buffer is enough and a slow
// peer holds up its own sending. When a send blocks, the next call resumes at `m_begin` and then
// reads what has waited in the socket.
bool EchoFlow::Pump(int fd)
{
    for (;;) {
        while (m_begin < m_end) {
            const ssize_t written = ::send(fd, m_pending.data() + m_begin, m_end - m_begin, MSG_NOSIGNAL);
            if (written < 0)
                return WouldBlock() || errno == EINTR;
            m_begin += std::size_t(written);
        }
        const ssize_t got = ::recv(fd, m_pending.data(), m_pending.size(), 0);
        if (got < 0)
            return WouldBlock() || errno == EINTR;
        if (got == 0)
            return false;
        m_begin = 0;
        m_end = std::size_t(got);
    }
}

// One registered socket. A listener has a maker and no flow, a connection the reverse; Run tells
// them apart by the maker.
struct FlowLoop::Entry
{
    int fd;
    std::unique_ptr<Flow> flow;
    FlowMaker maker;
};

FlowLoop::FlowLoop() : m_epoll(::epoll_create1(EPOLL_CLOEXEC)), m_wakeup(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (m_epoll < 0 || m_wakeup < 0)
        throw SocketError("epoll");
    epoll_event event{};
    event.events = EPOLLIN;
    // The null pointer marks the wakeup event, as every other registration carries an Entry.
    event.data.ptr = nullptr;
    ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wakeup, &event);
}

FlowLoop::~FlowLoop()
{
    for (auto& entry : m_entries)
        ::close(entry.first->fd);
    ::close(m_wakeup);
    ::close(m_epoll);
}

void FlowLoop::Add(int fd, std::unique_ptr<Flow> flow)
{
    SetNonBlocking(fd);
    Entry* entry = new Entry{fd, std::move(flow), FlowMaker()};
    // Keyed by the raw pointer that epoll hands back, so that Remove can find the owner directly.
    m_entries.emplace(entry, std::unique_ptr<Entry>(entry));
    epoll_event event{};
    // Registering reports the readiness the socket already has, so a writable connection gets its
    // first Pump without waiting for a change.
    event.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
    event.data.ptr = entry;
    ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event);
    // Listeners are not counted, so they do not keep Run from becoming idle.
    ++m_flows;
}

void FlowLoop::AddListener(int fd, FlowMaker maker)
{
    SetNonBlocking(fd);
    Entry* entry = new Entry{fd, nullptr, std::move(maker)};
    m_entries.emplace(entry, std::unique_ptr<Entry>(entry));
    epoll_event event{};
    // Without EPOLLET, a connection still in the queue is reported again at the next wait.
    event.events = EPOLLIN;
    event.data.ptr = entry;
    ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event);
}

bool FlowLoop::Run(bool untilIdle, int quietSeconds)
{
    std::vector<epoll_event> events(256);
    for (;;) {
        if (untilIdle && m_flows == 0)
            return true;
        // The limit applies to each wait anew, so it bounds the silence and not the whole run. A
        // failed wait, such as one interrupted by a signal, gives -1, skips the loop below and
        // waits again.
        const int count = ::epoll_wait(m_epoll, events.data(), int(events.size()), quietSeconds * 1000);
        if (count == 0)
            return false;
        for (int i = 0; i < count; ++i) {
            Entry* entry = static_cast<Entry*>(events[i].data.ptr);
            // The wakeup counter is not read back, so a Stop that comes before Run still takes
            // effect.
            if (entry == nullptr)
                return true;
            // Removing the current entry leaves the rest of the batch valid, since epoll reports a
            // socket at most once per wait.
            if (entry->maker)
                Accept(*entry);
            else if (!entry->flow->Pump(entry->fd))
                Remove(entry);
        }
    }
}

void FlowLoop::Stop()
{
    const uint64_t one = 1;
    ssize_t ignored = ::write(m_wakeup, &one, sizeof(one));
    (void)ignored;
}

void FlowLoop::Accept(Entry& listener)
{
    for (;;) {
        const int fd = ::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        Add(fd, listener.maker());
    }
}

// The descriptor is taken from the entry before the erase, which destroys both the entry and its
// flow.
void FlowLoop::Remove(Entry* entry)
{
    ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, entry->fd, nullptr);
    ::close(entry->fd);
    m_entries.erase(entry);
    --m_flows;
}

} // namespace KorvaneLoad
