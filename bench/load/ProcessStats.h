#pragma once

namespace KorvaneLoad {

// A forwarder as a process tree (socat forks one child per connection).

// User and system CPU seconds of the process, its reaped children and its live descendants.
double CpuSeconds(int pid);
// The proportional set size of the process and its live descendants in KiB: pages shared between them
// count once, so a forking forwarder is not charged for its shared libraries per connection.
long ProportionalSetKiB(int pid);

} // namespace KorvaneLoad
