/*
 * Runs the GoogleTest suite with SIGPIPE ignored, so writing to a closed connection returns an
 * error instead of ending the run.
 */
#include <gtest/gtest.h>

#include <csignal>

int main(int argc, char **argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
