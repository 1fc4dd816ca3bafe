#pragma once

#include <Korvane/Mods/Upnp/Testing/RouterTimings.h>

#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>

namespace Korvane {
namespace Mods {
namespace Upnp {

// Runs one library call on a helper thread of its own and waits for it no longer than the call deadline:
// the library bounds each wait for data, but not a whole answer, which a router trickling one byte a
// second stretches forever. The call must own all it touches (captures by value, shared state), so that
// one left behind stays safe and ends by itself. Empty past the deadline; the call's exception otherwise.
template <typename Call>
std::optional<std::invoke_result_t<Call>> RunBounded(Call call)
{
    typedef std::invoke_result_t<Call> Result;
    auto task = std::make_shared<std::packaged_task<Result()>>(std::move(call));
    std::future<Result> result = task->get_future();
    std::thread([task] { (*task)(); }).detach();
    if (result.wait_for(GetRouterTimings().callDeadline) != std::future_status::ready)
        return std::nullopt;
    return result.get();
}

} // namespace Upnp
} // namespace Mods
} // namespace Korvane
