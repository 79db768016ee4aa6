#include "ContactTestSupport.h"
#include "MessageWindows.h"
#include "ScopedXdgHome.h"
#include "frmHistory.h"
#include "frmMain.h"

#include <QApplication>

#include <gtest/gtest.h>

TEST(frmMain, CaptionIsTheApplicationTitle)
{
    frmMain w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Varlo"));
}

TEST(frmMain, MessageWindowsOpenFromTheContactListAndFromTheHistory)
{
    testsupport::ScopedXdgHome home;
    frmMain main;
    main.SendMessageToUser(QStringLiteral("10.0.0.2,10.0.0.2"), false, QString());
    ASSERT_EQ(main.messageWindows().openWindows().size(), 1);
    frmMessage *window = main.messageWindows().openWindows().first();
    EXPECT_EQ(window->Tag(), QStringLiteral("10.0.0.2"));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(main.GetUserNamesFromIpList(QStringLiteral("10.0.0.2")), QString());

    // A double-clicked history row opens in a window of its own.
    main.ShowHistory(QStringList{QStringLiteral("10.0.0.2")});
    frmHistory *history = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *found = qobject_cast<frmHistory *>(widget))
            history = found;
    }
    ASSERT_NE(history, nullptr);
    HistoryViewer::OpenRequest request;
    request.text = QStringLiteral("kept");
    request.caption = QStringLiteral("Message from Bob");
    emit history->openHistoryRecord(request);
    ASSERT_EQ(main.messageWindows().openWindows().size(), 2);
    EXPECT_EQ(main.messageWindows().openWindows().last()->windowTitle(), QStringLiteral("Message from Bob"));
    delete history;
}
