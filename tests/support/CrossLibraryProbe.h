#pragma once

#include <Korvane/Log.h>
#include <Korvane/Pointers.h>

namespace {
// One counter per translation unit, so the probe's count and the test program's count differ: whichever
// library's code deletes the object is the one whose count goes up.
inline int& DestroyedHere()
{
    static int count = 0;
    return count;
}
} // namespace

class ProbeObject
{
public:
    ~ProbeObject() { ++DestroyedHere(); }
};

extern "C" {
KORVANE_API int ProbeDestroyedCount();
KORVANE_API void ProbeMakeShared(Korvane::SharedPtr<ProbeObject>* out);
KORVANE_API void ProbeMakeUnique(Korvane::UniquePtr<ProbeObject>* out);
KORVANE_API void ProbeThrowInvalidLink(const wchar_t* text);
KORVANE_API Korvane::Singletons::LogPolicy* ProbeLogAddress();
KORVANE_API void ProbeLogInfo(const char* message);
}
