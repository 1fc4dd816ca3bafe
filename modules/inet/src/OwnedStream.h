#pragma once

#include <memory>

namespace Korvane {
namespace Mods {
namespace Inet {

// ACE streams leave their handle open when destroyed: an owned stream is closed first.
template <typename S>
struct StreamCloser
{
    void operator()(S* stream) const
    {
        stream->close();
        delete stream;
    }
};

template <typename S>
using OwnedStream = std::unique_ptr<S, StreamCloser<S>>;

} // namespace Inet
} // namespace Mods
} // namespace Korvane
