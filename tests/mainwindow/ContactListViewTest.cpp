#include "ContactTestSupport.h"

#include "ContactListView.h"
#include "ContactMenus.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <gtest/gtest.h>

using namespace contacttest;

namespace {

void sendKey(QWidget *target, QEvent::Type type, int key)
{
    QKeyEvent event(type, key, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

QStringList captions(const QMenu &menu)
{
    QStringList texts;
    for (const QAction *action : menu.actions())
        texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

} // namespace

TEST(ContactMenus, MenusCarryTheirItemsAndFollowTheContactList)
{
    ContactListHarness h;
    ContactMenus menus(h.list, h.commands);
    EXPECT_EQ(menus.mnuUsers.title(), QStringLiteral("&Contact"));
    EXPECT_EQ(captions(menus.mnuUsers),
              (QStringList{"&Message", "&Conversation", "&Annoucement", "&File", "-", "&View History", "-", "&Add",
                           "&Rename", "&Delete", "-", "&Add to Group...", "&New Group", "&Manage Group"}));
    EXPECT_EQ(menus.mnuStatus.title(), QStringLiteral("&Status"));
    EXPECT_EQ(captions(menus.mnuStatus), (QStringList{"&Online", "&Away", "&DND", "&Invisible", "O&ffline"}));

    EXPECT_FALSE(menus.item(QStringLiteral("cmdNewGroup"))->isVisible());
    h.settings.UseGroups = true;
    h.groups.Add(QStringLiteral("Team"), QStringLiteral("group"));
    h.list.RefreshUsersList();
    h.selectOnly({QStringLiteral("Team")});
    h.commands.LVUsers_Click();
    for (const char *shown : {"break4", "cmdNewGroup", "cmdManageGroup"})
        EXPECT_TRUE(menus.item(QLatin1String(shown))->isVisible()) << shown;
    for (const char *hidden : {"break3", "cmdHistory", "cmdAdd", "cmdMoveToGroup"})
        EXPECT_FALSE(menus.item(QLatin1String(hidden))->isVisible()) << hidden;

    menus.item(QStringLiteral("cmdStatusDND"))->trigger();
    menus.item(QStringLiteral("cmdManageGroup"))->trigger();
    EXPECT_EQ(h.network.chosenStatuses, QList<qint32>{StatusCode::DoNotDisturb});
    EXPECT_EQ(h.windows.calls, QStringList{"groupeditor:Team"});
}

TEST(ContactListView, ShowsTheRowsAndFollowsTheViewSettings)
{
    ContactListHarness h;
    ContactListView view(h.list, h.commands);
    EXPECT_EQ(view.objectName(), QStringLiteral("LVUsers"));
    h.addContact(QStringLiteral("10.0.0.1"), QStringLiteral("Ann"), StatusCode::Online);
    EXPECT_EQ(view.model()->rowCount(), 1);

    h.settings.SmallIcons = true;
    h.settings.Horizontal = true;
    h.list.SetupListView();
    EXPECT_EQ(view.iconSize(), QSize(16, 16));
    EXPECT_TRUE(view.isWrapping());
    h.settings.SmallIcons = false;
    h.settings.Horizontal = false;
    h.list.SetupListView();
    EXPECT_EQ(view.iconSize(), QSize(32, 32));
    EXPECT_FALSE(view.isWrapping());

    // The view shares the list's selection.
    view.selectionModel()->select(view.model()->index(0, 0), QItemSelectionModel::Select);
    EXPECT_TRUE(h.list.UserListGetSelected(1));
}

// The list shown with one contact, its row selected for a rename in place.
struct RenameInPlace {
    explicit RenameInPlace(const QString &name)
    {
        view.show();
        contact = h.addContact(QStringLiteral("10.0.0.2"), name, StatusCode::Online);
        h.selectOnly({name});
    }
    // F2 as the user presses it; the editor that opens.
    QLineEdit *pressF2()
    {
        sendKey(&view, QEvent::KeyRelease, Qt::Key_F2);
        return view.findChild<QLineEdit *>();
    }

    ContactListHarness h;
    ContactListView view{h.list, h.commands};
    colUsers::Pointer contact;
};

TEST(ContactListView, F2RenamesTheSelectedRowInPlace)
{
    RenameInPlace rename(QStringLiteral("Ann"));
    ContactListHarness &h = rename.h;
    const colUsers::Pointer ann = rename.contact;
    QLineEdit *editor = rename.pressF2();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("Ann"));
    editor->setText(QStringLiteral("Annie & Co"));
    sendKey(editor, QEvent::KeyPress, Qt::Key_Return);
    QCoreApplication::sendPostedEvents(); // the editor hands its text over once its key is done

    EXPECT_EQ(ann->LocalUserName, QStringLiteral("Annie & Co"));
    EXPECT_EQ(h.list.UserListGetText(1), QStringLiteral("Annie & Co"));
    EXPECT_TRUE(h.list.tmrAfterRenameResort.isActive());
}

// A name the list file cannot keep whole is not dropped: the user is told which
// characters, and the edit opens again with the name as typed, to be changed (or left
// with Escape, which keeps the old name).
TEST(ContactListView, ARenameTheListCannotKeepStaysOpenWithTheTypedName)
{
    RenameInPlace rename(QStringLiteral("Bob"));
    ContactListHarness &h = rename.h;
    const colUsers::Pointer bob = rename.contact;
    QLineEdit *editor = rename.pressF2();
    ASSERT_NE(editor, nullptr);
    const QString typed = QString::fromUtf8("Bob (Sales) \u0411o\u0431");
    editor->selectAll();
    editor->insert(typed);
    sendKey(editor, QEvent::KeyPress, Qt::Key_Return);
    // The editor hands the name over, the notice is read, the edit opens again.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::sendPostedEvents();

    ASSERT_EQ(h.prompts.notices.size(), 1);
    EXPECT_TRUE(h.prompts.notices.at(0).text.startsWith(
        QString::fromUtf8("The contact list cannot keep these characters of the name: \u0411 \u0431")))
        << h.prompts.notices.at(0).text.toStdString();
    EXPECT_TRUE(bob->LocalUserName.isEmpty());
    editor = rename.view.findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr) << "the edit is open again";
    ASSERT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->text(), typed);
    EXPECT_FALSE(editor->hasSelectedText()) << "the name is there to be changed, not typed over";
    EXPECT_EQ(editor->cursorPosition(), typed.size());

    // A status change of the contact redraws its row; the typed name stays.
    bob->ActiveMode = StatusCode::Away;
    h.list.RefreshUsersList();
    h.list.UserListSetText(h.indexOfText(QStringLiteral("Bob")), QStringLiteral("Bob"));
    EXPECT_EQ(editor->text(), typed);

    editor->setText(QStringLiteral("Bob (Sales)"));
    sendKey(editor, QEvent::KeyPress, Qt::Key_Return);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(bob->LocalUserName, QStringLiteral("Bob (Sales)"));
    EXPECT_EQ(h.prompts.notices.size(), 1);
}

// Each row shows the whole picture, all its pixel rows, in every size and for every
// status: a picture of one colour is found whole in the drawn list.
TEST(ContactListView, EachRowShowsItsWholePicture)
{
    ContactListHarness h;
    writePicture(QStringLiteral("red.gif"), QColor(255, 0, 0));
    ContactListView view(h.list, h.commands);
    view.resize(300, 400);
    h.addContact(QStringLiteral("10.0.0.1"), QStringLiteral("Ann"), StatusCode::Online, QStringLiteral("red.gif"));
    h.addContact(QStringLiteral("10.0.0.2"), QStringLiteral("Bob"), StatusCode::Away, QStringLiteral("red.gif"));
    h.addContact(QStringLiteral("10.0.0.3"), QStringLiteral("Cy"), StatusCode::DoNotDisturb, QStringLiteral("red.gif"));
    for (const bool small : {false, true}) {
        for (const bool horizontal : {false, true}) {
            SCOPED_TRACE(std::string(small ? "small" : "large") + (horizontal ? ", list layout" : ", one column"));
            h.settings.SmallIcons = small;
            h.settings.Horizontal = horizontal;
            h.list.SetupListView();
            view.show();
            QApplication::processEvents();
            const QImage drawn = view.viewport()->grab().toImage();
            const int size = view.iconSize().height();
            for (int row = 0; row < view.model()->rowCount(); ++row) {
                const QRect cell = view.visualRect(view.model()->index(row, 0));
                int top = -1;
                int bottom = -1;
                for (int y = cell.top(); y <= cell.bottom(); ++y) {
                    for (int x = cell.left(); x < cell.left() + size + 8; ++x) {
                        if (drawn.pixelColor(x, y) == QColor(255, 0, 0)) {
                            top = top < 0 ? y : top;
                            bottom = y;
                            break;
                        }
                    }
                }
                EXPECT_EQ(bottom - top + 1, size) << "row " << row;
            }
        }
    }
}

// The view keeps each row's measured size, so that laying out a long list does not
// measure every text again: a row's size still follows its text, the picture size and
// the font.
TEST(ContactListView, RowSizesFollowTheirTextsThePictureSizeAndTheFont)
{
    ContactListHarness h;
    ContactListView view(h.list, h.commands);
    view.resize(300, 400);
    view.show();
    h.addContact(QStringLiteral("10.0.0.1"), QStringLiteral("Ann"), StatusCode::Online);
    const auto size = [&] { return view.sizeHintForIndex(view.model()->index(0, 0)); };
    const QSize large = size();

    h.settings.SmallIcons = true;
    h.list.SetupListView();
    const QSize small = size();
    EXPECT_LT(small.height(), large.height());
    h.settings.SmallIcons = false;
    h.list.SetupListView();
    EXPECT_EQ(size(), large);

    h.list.UserListSetText(1, QStringLiteral("Ann of the very long name"));
    EXPECT_GT(size().width(), large.width());
    h.list.UserListSetText(1, QStringLiteral("Ann"));
    EXPECT_EQ(size(), large);

    QFont bigger = view.font();
    bigger.setPointSize(bigger.pointSize() * 3);
    view.setFont(bigger);
    EXPECT_GT(size().width(), large.width());
}
