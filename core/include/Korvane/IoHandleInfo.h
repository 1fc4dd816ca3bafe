#pragma once

namespace Korvane {

// An operating-system handle that connections and acceptors hand to the engine. -1 means none (0 is a
// valid descriptor). Sockets, including the unix-domain sockets behind pipes, are TYPE_SOCKET; ttys and
// other descriptors are TYPE_OTHER.
struct IoHandleInfo
{
    enum Type
    {
        TYPE_SOCKET = 0,
        TYPE_OTHER = 1
    };

    int handle;
    Type type;
    // A connection that owns its handle alone may hand it to the engine with Open: the engine's streams
    // then use it instead of a duplicate, and the connection leaves it open when it goes (see
    // Connection::IsIoHandleTakenOver). A handle shared with others is never handed over.
    bool handOver = false;
};

} // namespace Korvane
