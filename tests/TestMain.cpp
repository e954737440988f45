// The main of every test binary. The tests run under the locale of the
// environment, as the desktop program does (its toolkit adopts the user's
// locale at start-up), so that a run under a decimal-comma locale shows any
// number that is formatted or parsed through the C locale.

#include <gtest/gtest.h>

#include <clocale>

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
