/*
 * Allocates probe objects, throws, logs and counts deletions from inside this library, so that a
 * test program can compare addresses, counters and exception types across the library boundary.
 */
#include "CrossLibraryProbe.h"

#include <Korvane/Exceptions.h>

int ProbeDestroyedCount()
{
    return DestroyedHere();
}

void ProbeMakeShared(Korvane::SharedPtr<ProbeObject>* out)
{
    *out = Korvane::SharedPtr<ProbeObject>(new ProbeObject());
}

void ProbeMakeUnique(Korvane::UniquePtr<ProbeObject>* out)
{
    *out = Korvane::UniquePtr<ProbeObject>(new ProbeObject());
}

void ProbeThrowInvalidLink(const wchar_t* text)
{
    throw Korvane::InvalidLinkException(text);
}

Korvane::Singletons::LogPolicy* ProbeLogAddress()
{
    return &Korvane::GetLog();
}

void ProbeLogInfo(const char* message)
{
    Korvane::GetLog().AppendInfo(message);
}
