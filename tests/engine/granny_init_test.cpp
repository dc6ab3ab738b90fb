// Granny start-up: the binding limit, and runtime messages logged with the current file.
#include "engine/granny_init.h"
#include "log_capture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
TEST(GrannyInitTest, SetsTheBindingLimitAndRoutesMessagesToTheLog)
{
    // Zeroing the limit first means the 4096 read back below was set by InitGranny and not left
    // over from earlier code in the same process.
    GrannySetMaximumAnimationBindingCount(0);
    ASSERT_TRUE(InitGranny());
    EXPECT_EQ(GrannyGetMaximumAnimationBindingCount(), 4096);

    test::LogCapture log;
    strcpy(gCurrentGrannyFile, "DATA\\BATTLE\\UNITS\\SPEARMAN.GR2");
    GrannyLog(GrannyWarningLogMessage, GrannyFileReadingLogMessage, "bad section");
    EXPECT_EQ(log.Text(), "FILE: DATA\\BATTLE\\UNITS\\SPEARMAN.GR2\nGRANNY: bad section\n");
    // The current file is a process-wide buffer, so it is emptied again; otherwise later messages
    // would be logged under this name.
    gCurrentGrannyFile[0] = '\0';
}

TEST(GrannyInitTest, OnlyTheProvidedVersionMatches)
{
    EXPECT_TRUE(GrannyVersionsMatch_(2, 8, 4, 0));
    EXPECT_FALSE(GrannyVersionsMatch_(2, 8, 3, 0));
    EXPECT_FALSE(GrannyVersionsMatch_(2, 9, 4, 0));
}
} // namespace
