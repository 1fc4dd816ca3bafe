/*
 * Runs the measurements of a forwarder: a case starts a LoadServer in this process, opens client
 * connections to `connectPort`, checks what comes back and prints its figures. The bulk cases go
 * through Transfer, which runs TransferFlows on a FlowLoop in the calling thread, while the rate,
 * latency and memory cases use blocking sockets. Client and server share no test data: both derive
 * the expected bytes from the seed in the Request. The server is created before the first
 * connection and lives until the case returns.
 */
#include "Cases.h"

#include "FlowLoop.h"
#include "LoadServer.h"
#include "ProcessStats.h"
#include "Sockets.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <unistd.h>
#include <vector>

namespace KorvaneLoad {

namespace {

typedef std::chrono::steady_clock Clock;

const double MIB = 1024.0 * 1024.0;
// A forwarder that moves nothing for this long has stalled.
const int QUIET_SECONDS = 30;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Builds the client's half of a transfer. ServerFlow::Pump builds the mirror image from the same
// request, so the two must change together.
TransferFlow::Plan ClientPlan(uint64_t seed, uint64_t up, uint64_t down)
{
    Request request;
    request.up = up;
    request.down = down;
    request.seed = seed;
    TransferFlow::Plan plan;
    plan.prefix = request.Encode();
    plan.send = up;
    // The two directions get different streams, so bytes sent back to their sender do not pass as
    // the answer: seed 3 sends stream 6 and expects stream 7.
    plan.sendSeed = seed * 2;
    plan.receive = down;
    plan.receiveSeed = seed * 2 + 1;
    plan.expectsVerdict = true;
    return plan;
}

// Runs `count` transfers at once through one client loop; false when one did not arrive intact.
bool Transfer(const CaseOptions& options, int count, uint64_t up, uint64_t down,
              std::function<void()> onComplete = std::function<void()>())
{
    // Declared before the loop because the flows in it keep a reference to it.
    Tally tally;
    FlowLoop loop;
    for (int i = 0; i < count; ++i) {
        // Seeds start at 1 and differ per transfer, so bytes delivered to the wrong connection are
        // likely to fail the check.
        TransferFlow::Plan plan = ClientPlan(uint64_t(i) + 1, up, down);
        plan.onComplete = onComplete;
        // Connect blocks, and nothing is sent until Run, so all connections are open before the
        // first request leaves. When one fails, the SocketError leaves this function and the
        // loop's destructor closes the sockets already added.
        loop.Add(Connect(options.connectPort), std::unique_ptr<Flow>(new TransferFlow(plan, tally)));
    }
    if (!loop.Run(true, QUIET_SECONDS)) {
        std::fprintf(stderr, "korvane-load: nothing moved for %d s\n", QUIET_SECONDS);
        return false;
    }
    if (tally.damaged != 0 || tally.ended != uint64_t(count)) {
        std::fprintf(stderr, "korvane-load: %llu of %d transfers damaged\n",
                     static_cast<unsigned long long>(tally.damaged.load()), count);
        return false;
    }
    return true;
}

// An echo tunnel: the request, then one byte there and back to see it open end to end.
int OpenEchoTunnel(int port)
{
    Request request;
    request.mode = Request::ECHO;
    const int fd = Connect(port);
    // The probe byte travels right behind the header. The server reads exactly Request::SIZE bytes
    // as the request, so the "e" is left for the EchoFlow to return.
    const std::string header = request.Encode() + "e";
    char answer = 0;
    if (!SendAll(fd, header.data(), header.size()) || !ReceiveAll(fd, &answer, 1) || answer != 'e') {
        ::close(fd);
        throw SocketError("echo tunnel did not answer");
    }
    return fd;
}

} // namespace

// Sends `size` bytes each way over one connection at the same time. The rate counts one direction,
// the CPU figure both: 1 GiB each way in 2 s with 3 CPU seconds prints 512.0 and 1.500.
int RunStream(const CaseOptions& options)
{
    LoadServer server(options.servePort);
    // Taken before the transfer, so that CPU time the forwarder used earlier drops out of the
    // difference.
    const double cpuBefore = options.pid != 0 ? CpuSeconds(options.pid) : 0;
    double cpuAfter = 0;
    const Clock::time_point start = Clock::now();
    // Read while the tunnel is still open: a forking forwarder's child ends with it.
    if (!Transfer(options, 1, options.size, options.size,
                  [&] { cpuAfter = options.pid != 0 ? CpuSeconds(options.pid) : 0; }))
        return 1;
    const double seconds = SecondsSince(start);
    const double gibForwarded = 2.0 * double(options.size) / (MIB * 1024.0);
    std::printf("mib_per_s=%.1f", double(options.size) / MIB / seconds);
    if (options.pid != 0)
        std::printf(" cpu_s_per_gib=%.3f", (cpuAfter - cpuBefore) / gibForwarded);
    std::printf("\n");
    return 0;
}

// Uploads only: with `down` at 0 the server answers with just its verdict. The figure is the sum
// over all streams up to the end of the last one, so 4 streams of 256 MiB in 2 s print 512.0.
int RunStreams(const CaseOptions& options)
{
    LoadServer server(options.servePort);
    const Clock::time_point start = Clock::now();
    if (!Transfer(options, options.count, options.size, 0))
        return 1;
    std::printf("mib_per_s=%.1f\n", double(options.size) * options.count / MIB / SecondsSince(start));
    return 0;
}

// Runs `count` threads that connect, exchange 100 bytes each way and close, over and over until
// the time is up. Failed connects and broken exchanges are only reported as errors; damaged
// answers, or no finished exchange at all, make the case fail.
int RunConnectionRate(const CaseOptions& options)
{
    const uint64_t requestSize = 100;
    const uint64_t answerSize = 100;
    LoadServer server(options.servePort);
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> done{0};
    std::atomic<uint64_t> damaged{0};
    std::atomic<uint64_t> errors{0};
    std::vector<std::thread> clients;
    for (int client = 0; client < options.count; ++client)
        clients.emplace_back([&, client] {
            // The thread number in the upper half gives each client its own range of seeds; client
            // 2 starts at 8589934592.
            for (uint64_t seed = uint64_t(client) << 32; !stop; ++seed) {
                // The request is 100 bytes with its header, the answer 99 pattern bytes and the verdict.
                TransferFlow::Plan plan = ClientPlan(seed, requestSize - Request::SIZE, answerSize - 1);
                // The 32 header bytes and 68 pattern bytes are joined so that the whole request
                // goes out in one send.
                std::string request = plan.prefix;
                Pattern up(plan.sendSeed);
                std::size_t size = std::size_t(plan.send);
                // Next may lower `size`, but 68 is below MAX_CHUNK, so it does not matter which
                // argument is evaluated first.
                request.append(up.Next(size), size);
                std::vector<char> answer(answerSize);
                int fd = -1;
                try {
                    fd = Connect(options.connectPort);
                } catch (const SocketError&) {
                    // The loop's increment still runs on `continue`, so the next attempt uses a
                    // fresh seed.
                    ++errors;
                    continue;
                }
                const bool exchanged = SendAll(fd, request.data(), request.size()) &&
                                       ReceiveAll(fd, answer.data(), answer.size());
                ::close(fd);
                if (!exchanged) {
                    ++errors;
                    continue;
                }
                Pattern down(plan.receiveSeed);
                // The pattern bytes show that the answer arrived intact, the last byte that the
                // request did. A damaged exchange still counts as done.
                if (!down.Verify(answer.data(), answerSize - 1) || answer.back() != VERDICT_INTACT)
                    ++damaged;
                ++done;
            }
        });
    std::this_thread::sleep_for(std::chrono::seconds(options.seconds));
    // The flag is looked at only between exchanges, so a client finishes the one it is in. The
    // counters are read after the joins and include those last exchanges.
    stop = true;
    for (std::thread& client : clients)
        client.join();
    std::printf("per_s=%.0f errors=%llu\n", double(done) / options.seconds,
                static_cast<unsigned long long>(errors.load()));
    if (damaged != 0) {
        std::fprintf(stderr, "korvane-load: %llu answers damaged\n", static_cast<unsigned long long>(damaged.load()));
        return 1;
    }
    return done != 0 ? 0 : 1;
}

// Round trips of one message each way over one tunnel: 1 byte by default, or --size bytes, as a request and
// its response of the same size.
int RunLatency(const CaseOptions& options)
{
    // These first rounds are checked like the others but not timed.
    const int warmUp = 1000;
    const std::size_t size = options.size == 0 ? 1 : std::size_t(options.size);
    LoadServer server(options.servePort);
    const int fd = OpenEchoTunnel(options.connectPort);
    std::vector<double> microseconds;
    microseconds.reserve(std::size_t(options.count));
    std::vector<char> request(size);
    std::vector<char> response(size);
    for (int i = 0; i < warmUp + options.count; ++i) {
        // The content changes with the round, so a response left over from the round before does
        // not match. Byte 2 of round 3 is 3 + 14 = 17.
        for (std::size_t k = 0; k < size; ++k)
            request[k] = static_cast<char>(i + int(k * 7));
        // Started after the request is filled, so that preparing it is not part of the round trip.
        const Clock::time_point start = Clock::now();
        if (!SendAll(fd, request.data(), size) || !ReceiveAll(fd, response.data(), size) || response != request) {
            std::fprintf(stderr, "korvane-load: round trip %d came back wrong\n", i);
            ::close(fd);
            return 1;
        }
        if (i >= warmUp)
            microseconds.push_back(SecondsSince(start) * 1e6);
    }
    ::close(fd);
    std::sort(microseconds.begin(), microseconds.end());
    // Picks a sample by rank, rounded down, from the sorted times: of 1000 samples, p50 is index
    // 499 and p99 index 989.
    const auto at = [&](double share) { return microseconds[std::size_t(share * double(microseconds.size() - 1))]; };
    std::printf("p50_us=%.1f p99_us=%.1f\n", at(0.50), at(0.99));
    return 0;
}

// Compares the forwarder's memory with no tunnel open and with `count` tunnels open. 4000 KiB idle
// and 14000 KiB with 100 tunnels give 100.0.
int RunIdleMemory(const CaseOptions& options)
{
    LoadServer server(options.servePort);
    // One tunnel first, so that what the forwarder makes once (threads, caches) is in the idle figure.
    ::close(OpenEchoTunnel(options.connectPort));
    // Gives the forwarder time to drop the closed tunnel before the idle reading.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const long idle = ProportionalSetKiB(options.pid);
    std::vector<int> tunnels;
    for (int i = 0; i < options.count; ++i)
        tunnels.push_back(OpenEchoTunnel(options.connectPort));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // Has to be read before the tunnels are closed below, since closing them lets the forwarder
    // release what is being measured.
    const long loaded = ProportionalSetKiB(options.pid);
    for (int fd : tunnels)
        ::close(fd);
    std::printf("kib_per_tunnel=%.1f\n", double(loaded - idle) / options.count);
    return 0;
}

} // namespace KorvaneLoad
