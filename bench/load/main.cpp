// korvane-load: the clients and the destination server of one benchmark case, in one process.
//
//   korvane-load CASE --connect PORT --serve PORT [--pid PID] [--size BYTES] [--count N] [--seconds S]
//
// The server listens on --serve, the client connects to --connect (a forwarder to --serve, or --serve
// itself for a direct run). Cases: stream, streams, rate, latency, memory (see bench/README.md).

#include "Cases.h"
#include "Sockets.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

using namespace KorvaneLoad;

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: korvane-load stream|streams|rate|latency|memory --connect PORT --serve PORT "
                         "[--pid PID] [--size BYTES] [--count N] [--seconds S]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    typedef int (*Case)(const CaseOptions&);
    const std::map<std::string, Case> cases = {{"stream", RunStream},
                                               {"streams", RunStreams},
                                               {"rate", RunConnectionRate},
                                               {"latency", RunLatency},
                                               {"memory", RunIdleMemory}};
    if (argc < 2 || cases.count(argv[1]) == 0 || argc % 2 != 0)
        return Usage();
    CaseOptions options;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const long long value = std::atoll(argv[i + 1]);
        if (name == "--connect")
            options.connectPort = int(value);
        else if (name == "--serve")
            options.servePort = int(value);
        else if (name == "--pid")
            options.pid = int(value);
        else if (name == "--size")
            options.size = uint64_t(value);
        else if (name == "--count")
            options.count = int(value);
        else if (name == "--seconds")
            options.seconds = int(value);
        else
            return Usage();
    }
    if (options.connectPort == 0 || options.servePort == 0)
        return Usage();
    std::signal(SIGPIPE, SIG_IGN);
    RaiseDescriptorLimit();
    try {
        return cases.at(argv[1])(options);
    } catch (const SocketError& error) {
        std::fprintf(stderr, "korvane-load: %s\n", error.what());
        return 1;
    }
}
