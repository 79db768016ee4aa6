#include "frmMain.h"

#include <gtest/gtest.h>

TEST(frmMain, CaptionIsTheApplicationTitle)
{
    frmMain w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Varlo"));
}
