/*
 * Checks the name the platform layer reports.
 */
#include "PlatformInfo.h"

#include <gtest/gtest.h>

TEST(PlatformInfo, LayerIsNamed)
{
    EXPECT_STREQ(PlatformInfo::layerName(), "linux-qt");
}
