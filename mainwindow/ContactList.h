#pragma once

#include "ContactListModel.h"
#include "ContactMenuItems.h"
#include "colGroups.h"
#include "colUsers.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

struct AppSettings;
class ContactListNetwork;
class ContactListWindows;
class ContactPictures;

// The contact list of the main window: its rows built from the contact and group
// collections, their colours and pictures, the text order with offline contacts last
// and groups first, the entry point for contacts (AddUserToList) and the two one-shot
// timers that refresh and re-sort the list after a burst of changes.
//
// Row indexes of the UserList members count from 1; 0 or less names no row.
class ContactList : public QObject
{
    Q_OBJECT
public:
    // Which picture list the list view carries.
    enum class ImageSize { None, Small16, Large32 };

    // Text colours of the rows (colour numbers, red in the low byte).
    static constexpr qint32 kVisibleColour = 0x000000;         // online, away, do not disturb
    static constexpr qint32 kOfflineColour = 0xC8C8C8;         // offline, invisible
    static constexpr qint32 kGroupColour = qint32(0x8000000D); // the system highlight colour

    static constexpr int kDelayedRefreshMs = 500;
    static constexpr int kRenameResortMs = 100;

    ContactList(colUsers &users, colGroups &groups, ContactPictures &pictures, ContactListNetwork &network,
                ContactListWindows &windows, const AppSettings &settings, QObject *parent = nullptr);

    ContactListModel &model() { return m_model; }
    ContactPictures &pictures() { return m_pictures; }
    colUsers &userCollection() { return m_users; }
    colGroups &groupCollection() { return m_groups; }
    // The program's settings, owned by the main window.
    const AppSettings &settings() const { return m_settings; }
    // The addresses a group stands for as a recipient: its members', in member order;
    // none for a group of another name.
    QStringList GroupMemberAddresses(const QString &groupName) const;

    // Row operations.
    int UserListGetCount() const;
    bool UserListGetSelected(int index) const;
    void UserListRemove(int index);
    QString UserListGetKey(int index) const;
    void UserListRename();
    void UserListSetSmallIcon(int index, const QString &pictureKey);
    QString UserListGetIcon(int index) const;
    void UserListSetIcon(int index, const QString &pictureKey);
    QString UserListGetSmallIcon(int index) const;
    void UserListSetSelected(int index);
    void UserListSelectNone();
    void UserListSetForeColor(int index, qint32 colour);
    bool UserListAdd(const QString &key, const QString &text, const QString &iconKey, const QString &groupName,
                     bool isGroup);
    void UserListSetText(int index, const QString &text);
    QString UserListGetText(int index) const;
    QString UserListGetIPAddress(int index) const;
    void UserListMoveOfflineToEnd();

    // Whether a row's small icon is one of the two pictures it shows by turns while
    // messages of its contact wait.
    static bool isMessageBlink(const QString &smallIcon);

    // "" for an empty key, else the key from its third character on.
    static QString GetIPFromKey(const QString &key);
    // The index of the first row whose key is "ip" & address (exact), 0 when none.
    int GetListIndexFromIP(const QString &address) const;

    // Applies the view settings: menu items of the groups, list or report layout,
    // picture size, font, pictures on or off.
    void SetupListView();
    ImageSize ListImageSize() const { return m_listImageSize; }
    bool ListIconsShown() const { return m_listIconsShown; }
    // The layout the view shows: items flowing in columns (true) or one column.
    bool horizontalLayout() const { return m_horizontal; }
    QString listFontName() const { return m_fontName; }

    void RefreshUsersList();
    bool RefreshUserStatus(const QString &address);
    void UserListResetSorting();
    void MoveOfflineUsersToEnd();
    void MoveGroupRowsToTop();

    // Enters or updates a contact (the row follows at the next refresh). A contact that
    // comes with a status other than offline (a presence message) is the one heard last.
    void AddUserToList(const colUsers::Pointer &record, bool restartRefresh, bool requestPicture);

    // Gives a contact a new picture (an empty name keeps its picture) and shows it.
    void RefreshUserIcons(const QString &address, const QString &pictureName);

    // Shows or hides the contact menu's items by grouping and the selected row.
    void RefreshUserMenuItems();
    ContactMenuItems menuItems() const { return m_menuItems; }

    QTimer tmrDelayedListRefresh;
    QTimer tmrAfterRenameResort;
    void tmrDelayedListRefresh_Timer();
    void tmrAfterRenameResort_Timer();

    // Today's date as the rows record it ("dd-mm-yyyy"); the clock can be replaced.
    QString todayText() const;
    void setClock(std::function<QDate()> today) { m_today = std::move(today); }

signals:
    // SetupListView ran; the view applies layout, font and picture size.
    void viewSetupChanged();
    // SetupListView attached a picture list to the view anew.
    void pictureListAttached(ContactList::ImageSize size);
    void menuItemsChanged();
    // In-place editing of a row's label should start (0-based row).
    void labelEditRequested(int row);
    // The list was brought in line with the contacts; their names may have changed.
    void usersListRefreshed();

private:
    int row(int index) const { return index - 1; } // 1-based index -> model row
    const ContactRow *rowAtIndex(int index) const; // null when the index names no row
    QString checkedPictureKey(const QString &key) const;
    void setMenuItems(const ContactMenuItems &items);
    void requestPicture(clsUser &contact);
    // RefreshUserStatus with today's date as the rows record it.
    bool refreshUserStatus(const QString &address, const QString &today);
    // A row changed part outside a refresh: it moved between the visible and the offline
    // part of the list, or is to leave it while offline contacts are hidden. The list
    // is brought in line and sorted again by the next refresh, which comes by itself.
    void rowChangedPart();
    // The order with the rows for which moves() holds taken to the top or to the end,
    // each part keeping its order (orders as for ContactListModel::reorder); the keys
    // of those rows are added to moved. Which rows move is decided on the rows as they
    // are now, so a row whose status changed meanwhile cannot make the pass start over.
    QList<int> withRowsAtEdge(const QList<int> &order, const std::function<bool(const ContactRow &)> &moves, bool toTop,
                              QStringList &moved) const;
    QList<int> withOfflineRowsLast(const QList<int> &order, QStringList &moved) const;
    QList<int> withGroupRowsFirst(const QList<int> &order, QStringList &moved) const;
    // Puts the rows into the order in one step, then refreshes the moved contact rows.
    void applyOrder(const QList<int> &order, const QStringList &moved);
    QList<int> presentOrder() const;

    colUsers &m_users;
    colGroups &m_groups;
    ContactPictures &m_pictures;
    ContactListNetwork &m_network;
    ContactListWindows &m_windows;
    const AppSettings &m_settings;
    ContactListModel m_model;

    ImageSize m_listImageSize = ImageSize::None;
    bool m_listIconsShown = false;
    bool m_horizontal = false;
    QString m_fontName;
    ContactMenuItems m_menuItems;
    bool m_refreshing = false; // RefreshUsersList shows the contacts
    bool m_resortDue = false;  // a row changed part since the last sort (rowChangedPart)
    quint64 m_lastHeard = 0;   // the order number the last presence message gave its contact
    std::function<QDate()> m_today = [] { return QDate::currentDate(); };
};
