// A test suite on the bundled data of the build, as the headless battle runner sees it: the
// working folder is the data folder and the game data (CHeadlessData) exists for the whole suite.
#pragma once

#include "common/test_support.h"
#include "headless_data.h"

#include <gtest/gtest.h>

namespace test
{
class HeadlessDataTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        sWorking = new ScopedWorkingFolder(VANDRE_DATA_DIR);
        sData = new CHeadlessData();
    }
    static void TearDownTestSuite()
    {
        delete sData;
        sData = nullptr;
        delete sWorking;
        sWorking = nullptr;
    }

    static inline ScopedWorkingFolder* sWorking = nullptr;
    static inline CHeadlessData* sData = nullptr;
};
} // namespace test
