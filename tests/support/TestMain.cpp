#include <gtest/gtest.h>

#include <clocale>
#include <csignal>

// Every program of the system starts like this: the user's locale, and no SIGPIPE on a closed peer.
int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    std::signal(SIGPIPE, SIG_IGN);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
