#pragma once

#include <cstdint>
#include <string>

namespace KorvaneLoad {

// One measurement: the client connects to `connectPort` (the forwarder, or the server itself for a direct
// run), the in-process server listens on `servePort`, `pid` is the forwarder (0: none).
struct CaseOptions
{
    int connectPort = 0;
    int servePort = 0;
    int pid = 0;
    uint64_t size = 0;
    int count = 0;
    int seconds = 0;
};

// Each prints one line of "name=value" figures and returns the exit status: 1 when a byte was out of
// place or a transfer did not end.
int RunStream(const CaseOptions& options);
int RunStreams(const CaseOptions& options);
int RunConnectionRate(const CaseOptions& options);
int RunLatency(const CaseOptions& options);
int RunIdleMemory(const CaseOptions& options);

} // namespace KorvaneLoad
