// Preloaded into a child process: ends it at the N-th call of rename, link, renameat2 or fsync
// (N from KORVANE_CRASH_AT; unset or 0: never), before the call happens, as a power cut would.

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace {

const int kCrashStatus = 77;

void CountCall()
{
    static const long crashAt = [] {
        const char* value = std::getenv("KORVANE_CRASH_AT");
        return value != nullptr ? std::strtol(value, nullptr, 10) : 0L;
    }();
    static std::atomic<long> calls(0);
    if (crashAt > 0 && ++calls == crashAt)
        _exit(kCrashStatus);
}

template <typename Function>
Function Next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int rename(const char* from, const char* to)
{
    CountCall();
    static const auto next = Next<int (*)(const char*, const char*)>("rename");
    return next(from, to);
}

__attribute__((visibility("default"))) int link(const char* from, const char* to)
{
    CountCall();
    static const auto next = Next<int (*)(const char*, const char*)>("link");
    return next(from, to);
}

__attribute__((visibility("default"))) int renameat2(int fromFolder, const char* from, int toFolder, const char* to,
                                                     unsigned int flags)
{
    CountCall();
    static const auto next = Next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    return next(fromFolder, from, toFolder, to, flags);
}

__attribute__((visibility("default"))) int fsync(int descriptor)
{
    CountCall();
    static const auto next = Next<int (*)(int)>("fsync");
    return next(descriptor);
}

} // extern "C"
