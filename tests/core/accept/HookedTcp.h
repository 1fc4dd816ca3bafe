#pragma once

#include <functional>

namespace KorvaneTest {

// While it lives, rule inputs "hooked://127.0.0.1:<port>" accept through the network module's TCP
// acceptor and run the hook on the reactor thread, inside the accept event, before each accept. The
// server must be stopped before it goes.
class HookedTcp
{
public:
    explicit HookedTcp(std::function<void()> hook);
    ~HookedTcp();
    HookedTcp(const HookedTcp&) = delete;
    HookedTcp& operator=(const HookedTcp&) = delete;
};

} // namespace KorvaneTest
