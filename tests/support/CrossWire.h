#pragma once

// Joins two connections under test the way a tunnel joins them, through the engine tests' recording signals.

#include "../core/engine/EngineTestSupport.h"

#include <Korvane/Connection.h>

namespace KorvaneTest {

// The blocks each connection reads go to the other, which is told of the first one's completed writes
// in turn; then both are opened, `first` for reading and writing, `second` in `secondMode`.
inline void CrossWire(Korvane::Connection& first, const Korvane::SharedPtr<RecordingSignal>& firstSignal,
                      Korvane::Connection& second, const Korvane::SharedPtr<RecordingSignal>& secondSignal,
                      Korvane::Connection::Mode secondMode = Korvane::Connection::MODE_READ_WRITE)
{
    firstSignal->target = &second;
    firstSignal->flowControl = &second;
    secondSignal->target = &first;
    secondSignal->flowControl = &first;
    first.Open(firstSignal, Korvane::Connection::MODE_READ_WRITE);
    second.Open(secondSignal, secondMode);
}

// Ends the crossing, so that neither connection reaches the other, then releases both in order on the
// proactor thread, where their completions run. The holders are left empty.
template <typename First, typename Second>
void Release(FakeTunnel& tunnel, RecordingSignal& firstSignal, RecordingSignal& secondSignal, First& first,
             Second& second)
{
    for (RecordingSignal* signal : {&firstSignal, &secondSignal}) {
        signal->target = nullptr;
        signal->flowControl = nullptr;
    }
    tunnel.RunOnProactor([&first, &second] {
        first = First();
        second = Second();
    });
}

} // namespace KorvaneTest
