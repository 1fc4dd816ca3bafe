#include <gtest/gtest.h>

#include <clocale>
#include <csignal>

// libstdc++ fills ctype<char>'s narrow cache lazily from any thread, writing the same byte it read
// (GCC bug 77704); boost::format reaches it from every logging thread. Read only by thread-sanitizer builds.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions()
{
    return "race:std::ctype<char>::narrow\n";
}

// Every program of the system starts like this: the user's locale, and no SIGPIPE on a closed peer.
int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    std::signal(SIGPIPE, SIG_IGN);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
