// The main of window tests: one offscreen QApplication for every test.
#include <gtest/gtest.h>

#include "tests/support/guienvironment.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new GuiTestEnvironment);
    return RUN_ALL_TESTS();
}
