#pragma once

#include "Pattern.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace KorvaneLoad {

// One side of one connection: moves bytes whenever its non-blocking socket is ready.
class Flow
{
public:
    virtual ~Flow() = default;
    // Moves what the socket takes or gives now; false once the flow has ended (the loop closes the socket).
    virtual bool Pump(int fd) = 0;
};

// How many flows ended, and how many of them with a byte out of place or an error.
struct Tally
{
    std::atomic<uint64_t> ended{0};
    std::atomic<uint64_t> damaged{0};

    void Record(bool intact);
};

// Pattern bytes both ways: an optional prefix first, then `send` bytes, and after everything was received
// the verdict byte (server side); the receiving side checks each byte and, on the client, the verdict.
class TransferFlow : public Flow
{
public:
    struct Plan
    {
        std::string prefix;
        uint64_t send = 0;
        uint64_t sendSeed = 0;
        uint64_t receive = 0;
        uint64_t receiveSeed = 0;
        bool sendsVerdict = false;
        bool expectsVerdict = false;
        // The server waits for the client to close, so that no forwarder sees its destination leave first.
        bool awaitsClose = false;
        // Called once everything arrived intact, while the socket is still open.
        std::function<void()> onComplete;
    };

    TransferFlow(const Plan& plan, Tally& tally);
    bool Pump(int fd) override;

private:
    // False on an error; `sent` says whether anything went out.
    bool Send(int fd, bool& sent);
    bool Receive(int fd, bool& received, bool& closed);
    bool IsReceived() const { return m_receive == 0 && !m_expectsVerdict; }
    bool IsSent() const;
    bool End(bool intact);

    Plan m_plan;
    std::size_t m_prefixSent = 0;
    uint64_t m_send;
    Pattern m_sendPattern;
    uint64_t m_receive;
    Pattern m_receivePattern;
    bool m_expectsVerdict;
    bool m_verdictSent = false;
    bool m_intact = true;
    Tally& m_tally;
};

// Sends back whatever arrives, until the peer closes.
class EchoFlow : public Flow
{
public:
    bool Pump(int fd) override;

private:
    std::vector<char> m_pending = std::vector<char>(16384);
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
};

// An edge-triggered epoll loop over flows and, for servers, listening sockets.
class FlowLoop
{
public:
    typedef std::function<std::unique_ptr<Flow>()> FlowMaker;

    FlowLoop();
    ~FlowLoop();
    FlowLoop(const FlowLoop&) = delete;
    FlowLoop& operator=(const FlowLoop&) = delete;

    // Loop thread only, or before Run. The loop owns and closes the socket.
    void Add(int fd, std::unique_ptr<Flow> flow);
    void AddListener(int fd, FlowMaker maker);
    // Runs until Stop, or, when `untilIdle`, until no flow is left; false when nothing happened for
    // `quietSeconds` (a stalled forwarder; negative waits forever).
    bool Run(bool untilIdle, int quietSeconds);
    // Any thread.
    void Stop();

private:
    struct Entry;
    void Accept(Entry& entry);
    void Remove(Entry* entry);

    int m_epoll;
    int m_wakeup;
    std::size_t m_flows = 0;
    std::unordered_map<Entry*, std::unique_ptr<Entry>> m_entries;
};

} // namespace KorvaneLoad
