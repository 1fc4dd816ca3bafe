/*
 * Passes objects, exceptions and log records between the test program and a probe library. The
 * tests show that each object is destroyed by the library's code, that exception classes are
 * recognised on both sides, and that both use one log.
 */
#include "CrossLibraryProbe.h"

#include <Korvane/Exceptions.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

using namespace Korvane;

TEST(CrossLibrary, ObjectsWrappedInALibraryAreFreedByItsCode)
{
    const int before = ProbeDestroyedCount();
    {
        SharedPtr<ProbeObject> shared;
        ProbeMakeShared(&shared);
        SharedPtr<ProbeObject> copy = shared;
        UniquePtr<ProbeObject> unique;
        ProbeMakeUnique(&unique);
    }
    // The shared object counts once despite its copy, and the unique one makes two.
    EXPECT_EQ(ProbeDestroyedCount(), before + 2);
    EXPECT_EQ(DestroyedHere(), 0) << "the test program's own copy of the holder code never ran";
}

TEST(CrossLibrary, ExceptionsAreCaughtByBaseAndClonedAcrossAThread)
{
    UniquePtr<LocalException> carried;
    std::thread([&carried] {
        try {
            ProbeThrowInvalidLink(L"bad identifier");
        } catch (const EndpointException& e) {
            // The caught exception ends with its handler, so only a clone can leave the thread.
            carried = e.Clone();
        }
    }).join();
    ASSERT_FALSE(carried.IsEmpty());
    EXPECT_NE(dynamic_cast<InvalidLinkException*>(carried.Get()), nullptr);
    EXPECT_EQ(std::wstring(carried->GetWhat()), L"bad identifier");
}

TEST(CrossLibrary, OneLogForTheWholeProcess)
{
    EXPECT_EQ(ProbeLogAddress(), &GetLog());
    GetLog().SetLevelRegistrationState(LEVEL_INFO, true);
    const uint64_t before = GetLog().GetSize();
    ProbeLogInfo("from the probe library");
    EXPECT_EQ(GetLog().GetSize(), before + 1);
    // The log is shared by the whole process, so the level is switched off again for later tests.
    GetLog().SetLevelRegistrationState(LEVEL_INFO, false);
}
