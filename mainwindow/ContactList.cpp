/*
 * Keeps the main window's contact rows in line with the contact and group collections.
 * RefreshUsersList walks every contact and adds, renames, recolours or collects it for removal. It
 * then adds group rows, drops the collected rows in one batch and re-sorts only when something
 * changed. Sorting builds the whole permutation first (text order, then offline rows last, then
 * group rows first), applies it with one reorder and then refreshes the status of the rows that
 * were moved. AddUserToList is where presence data enters: it merges into the stored record, may
 * ask the peer for its picture and restarts the one-shot refresh timer, so a burst of messages
 * leads to a single refresh. The public UserList methods take 1-based indexes, which row() turns
 * into model rows.
 */
#include "ContactList.h"

#include "PeerProtocol.h"

#include "AppSettings.h"
#include "ContactListNetwork.h"
#include "ContactListWindows.h"
#include "ContactPictures.h"
#include "PlainName.h"
#include "TransferNames.h"

#include <numeric>

namespace {

// Contact rows are keyed "ip" followed by the address, and group rows have an empty key;
// GetIPFromKey strips exactly these two characters.
const QLatin1String kKeyPrefix("ip");
// UserListAdd refuses this key, so the loopback address never gets a row.
const QLatin1String kLoopbackKey("ip127.0.0.1");
// Placeholder picture name a contact carries while its picture is being requested; AddUserToList
// treats it like a picture no list holds.
const QLatin1String kUnknownName("unknownimage");
// Small and large icon key of group rows; withGroupRowsFirst finds group rows by this mark.
const QLatin1String kGroupPicture("group");
// The two small icons a row alternates between while messages wait; refreshUserStatus leaves
// either of them in place.
const QLatin1String kBlinkOn("message");
const QLatin1String kBlinkOff("messageflash");

// Picture requests: "IMAGE?" asks for an icon file from the picture queue; ".gif"
// pictures are fetched as files ("FILES?") from the images folder of the peer. A name
// that is neither is no picture and is asked for nowhere.
const QLatin1String kImageRequest = PeerProtocol::Command::Image;
const QLatin1String kFileRequest = PeerProtocol::Command::FileSize;

// Offline and invisible are treated alike: grey text, and the row is dropped while offline users
// are hidden.
bool isHidden(qint32 status)
{
    return status == StatusCode::Offline || status == StatusCode::Invisible;
}

// Any status code outside these three and the two hidden ones is neither, so refreshUserStatus
// changes neither its colour nor its last-online date.
bool isVisible(qint32 status)
{
    return status == StatusCode::Online || status == StatusCode::Away || status == StatusCode::DoNotDisturb;
}

// Only the space character is trimmed, not tabs or newlines: "  Ann " becomes "Ann", and a name of
// spaces only becomes "" because start meets end.
QString trimBlanks(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text.at(start) == u' ')
        ++start;
    while (end > start && text.at(end - 1) == u' ')
        --end;
    return text.mid(start, end - start);
}

} // namespace

ContactList::ContactList(colUsers &users, colGroups &groups, ContactPictures &pictures, ContactListNetwork &network,
                         ContactListWindows &windows, const AppSettings &settings, QObject *parent)
    : QObject(parent),
      m_users(users),
      m_groups(groups),
      m_pictures(pictures),
      m_network(network),
      m_windows(windows),
      m_settings(settings)
{
    // Both timers are single-shot, and start() on a running QTimer restarts its countdown: starts
    // at 0, 300 and 600 ms give one refresh at 1100 ms.
    tmrDelayedListRefresh.setInterval(kDelayedRefreshMs);
    tmrDelayedListRefresh.setSingleShot(true);
    tmrAfterRenameResort.setInterval(kRenameResortMs);
    tmrAfterRenameResort.setSingleShot(true);
    connect(&tmrDelayedListRefresh, &QTimer::timeout, this, &ContactList::tmrDelayedListRefresh_Timer);
    connect(&tmrAfterRenameResort, &QTimer::timeout, this, &ContactList::tmrAfterRenameResort_Timer);
    // Until the settings are applied the view carries the large pictures.
    m_model.setPictureList(&m_pictures.IL);
}

// --- row operations ---------------------------------------------------------------

const ContactRow *ContactList::rowAtIndex(int index) const
{
    // Index 0 maps to model row -1, which is invalid, so the result is null rather than a
    // reference to a missing row.
    return m_model.isValidRow(row(index)) ? &m_model.rowAt(row(index)) : nullptr;
}

int ContactList::UserListGetCount() const
{
    return m_model.count();
}

bool ContactList::UserListGetSelected(int index) const
{
    return m_model.isSelected(row(index));
}

void ContactList::UserListRemove(int index)
{
    m_model.removeRowAt(row(index));
}

QStringList ContactList::GroupMemberAddresses(const QString &groupName) const
{
    QStringList addresses;
    if (const colGroups::Pointer group = m_groups.Item(groupName)) {
        for (const colUsers::Pointer &member : group->UsersInGroup)
            addresses.append(member->ipAddress);
    }
    return addresses;
}

QString ContactList::UserListGetKey(int index) const
{
    const ContactRow *found = rowAtIndex(index);
    // A missing row gives an empty key, and UserListGetIPAddress then returns "" through mid(2).
    return found ? found->key : QString();
}

void ContactList::UserListRename()
{
    // selectedItem is a 0-based model row, or negative when nothing is selected; the signal passes
    // the row on unchanged.
    const int selected = m_model.selectedItem();
    if (selected >= 0)
        emit labelEditRequested(selected);
}

void ContactList::UserListSetSmallIcon(int index, const QString &pictureKey)
{
    // Index 0 or below is ignored, which lets callers pass a failed GetListIndexFromIP lookup
    // straight in.
    if (index <= 0)
        return;
    m_model.setSmallIcon(row(index), m_pictures.shownKey(pictureKey));
}

QString ContactList::UserListGetIcon(int index) const
{
    const ContactRow *found = rowAtIndex(index);
    return found ? found->largeIcon : QString();
}

void ContactList::UserListSetIcon(int index, const QString &pictureKey)
{
    if (index <= 0)
        return;
    m_model.setLargeIcon(row(index), m_pictures.shownKey(pictureKey));
}

QString ContactList::UserListGetSmallIcon(int index) const
{
    const ContactRow *found = rowAtIndex(index);
    return found ? found->smallIcon : QString();
}

void ContactList::UserListSetSelected(int index)
{
    m_model.select(row(index));
}

void ContactList::UserListSelectNone()
{
    m_model.clearSelection();
}

void ContactList::UserListSetForeColor(int index, qint32 colour)
{
    m_model.setForeColor(row(index), colour);
}

// A key no picture list holds is replaced by the "unknownimage.gif" key of the same
// status, so the list never shows a key it cannot draw.
QString ContactList::checkedPictureKey(const QString &key) const
{
    // -1 means no picture list holds the key; only then is a fallback chosen.
    if (m_pictures.GetImageListIndexFromKey(key) != -1)
        return key;
    QString checked = key;
    if (checked.contains(ContactPictures::kOfflineSuffix))
        checked = ContactPictures::kUnknownPicture + ContactPictures::kOfflineSuffix;
    if (checked.contains(ContactPictures::kDndSuffix))
        checked = ContactPictures::kUnknownPicture + ContactPictures::kDndSuffix;
    if (checked.contains(ContactPictures::kAwaySuffix))
        checked = ContactPictures::kUnknownPicture + ContactPictures::kAwaySuffix;
    // A key with none of the status suffixes becomes the plain unknown picture; a key that already
    // holds the unknown name is kept as it is.
    if (!checked.contains(ContactPictures::kUnknownPicture))
        checked = ContactPictures::kUnknownPicture;
    return checked;
}

bool ContactList::UserListAdd(const QString &key, const QString &text, const QString &iconKey, const QString &,
                              bool isGroup)
{
    // The own loopback row is refused before anything else is checked.
    if (key == kLoopbackKey)
        return false;
    const AppSettings &settings = m_settings;
    // Group rows are refused while grouping is off, so a refresh never re-adds what it removes.
    if (isGroup && !settings.UseGroups)
        return false;

    // Group rows are matched by their text and contact rows by their key, and an existing row
    // returns false. The return value therefore tells the refresh whether a row was added. The
    // group-name parameter is not used.
    if ((isGroup ? m_model.groupRowNamed(text) : m_model.rowOfKey(key)) >= 0)
        return false;

    ContactRow added;
    added.key = key;
    added.text = text;
    // Without icons both icon keys stay empty; with icons the small and large icons start from the
    // same checked key.
    if (settings.DisplayIcons) {
        added.largeIcon = checkedPictureKey(iconKey);
        added.smallIcon = added.largeIcon;
    }
    if (isGroup) {
        added.bold = true;
        added.foreColor = kGroupColour;
    }
    // The row is appended at the end; its place is set by the next UserListResetSorting.
    m_model.appendRow(added);
    return true;
}

void ContactList::UserListSetText(int index, const QString &text)
{
    m_model.setText(row(index), text);
}

QString ContactList::UserListGetText(int index) const
{
    const ContactRow *found = rowAtIndex(index);
    return found ? found->text : QString();
}

QString ContactList::UserListGetIPAddress(int index) const
{
    return GetIPFromKey(UserListGetKey(index));
}

void ContactList::UserListMoveOfflineToEnd()
{
    MoveOfflineUsersToEnd();
}

bool ContactList::isMessageBlink(const QString &smallIcon)
{
    return smallIcon == kBlinkOn || smallIcon == kBlinkOff;
}

QString ContactList::GetIPFromKey(const QString &key)
{
    return key.mid(2);
}

int ContactList::GetListIndexFromIP(const QString &address) const
{
    // rowOfKey returns -1 when no row matches, so the +1 yields 0 ("no row") as well as turning a
    // found row r into r+1.
    return m_model.rowOfKey(kKeyPrefix + address) + 1;
}

// --- view set-up ------------------------------------------------------------------

void ContactList::SetupListView()
{
    const AppSettings &settings = m_settings;
    ContactMenuItems items = m_menuItems;
    // Only the grouping items are changed here; the rest keep their current state.
    items.break4 = items.cmdNewGroup = items.cmdMoveToGroup = settings.UseGroups;
    setMenuItems(items);

    m_horizontal = settings.Horizontal;
    const ImageSize wanted = settings.SmallIcons ? ImageSize::Small16 : ImageSize::Large32;
    // The list is attached anew when the size changes or when icons are turned on again. On the
    // first call the size is still None, so it is always attached.
    const bool attach = m_listImageSize != wanted || (!m_listIconsShown && settings.DisplayIcons);
    if (attach)
        m_listImageSize = wanted;
    m_listIconsShown = settings.DisplayIcons;
    m_fontName = settings.MessageFont;

    const PictureList *shown = nullptr;
    // With icons off the view gets no picture list at all.
    if (settings.DisplayIcons)
        shown = m_listImageSize == ImageSize::Small16 ? &m_pictures.ILSmall : &m_pictures.IL;
    m_model.setPictureList(shown);
    emit viewSetupChanged();
    if (attach)
        emit pictureListAttached(m_listImageSize);
}

// --- refresh ----------------------------------------------------------------------

void ContactList::RefreshUsersList()
{
    // Nothing is refreshed once the program has been asked to quit.
    if (m_windows.MustQuit())
        return;
    const AppSettings &settings = m_settings;
    bool changed = false;
    // While this flag is set, rowChangedPart only marks a re-sort and starts no timer; the flag is
    // cleared before the sort below.
    m_refreshing = true;
    // Asked once: the clock reads the time zone anew each time.
    const QString today = todayText();
    // Rows leave together after the walk: each removal alone would close the list up
    // and make the next look-up index it anew.
    QList<int> leaving;

    for (const colUsers::Pointer &user : m_users) {
        const QString &address = user->ipAddress;
        // A hidden contact's row is only collected for removal; its name and status are not
        // updated.
        if (isHidden(user->ActiveMode) && settings.HideOfflineUsers) {
            const int index = GetListIndexFromIP(address);
            if (index > 0)
                leaving.append(row(index));
            continue;
        }
        const QString name = user->GetUserName(false, settings.CustomContactLabel);
        if (UserListAdd(kKeyPrefix + address, name, m_pictures.GetUserImageKey(user->IconName, user->ActiveMode),
                        user->GroupName, false))
            changed = true;
        // The index is looked up after UserListAdd, so a row appended just now is found too.
        const int index = GetListIndexFromIP(address);
        if (index > 0 && UserListGetText(index) != name) {
            UserListSetText(index, name);
            changed = true;
        }
        // True only when the row's small icon changed.
        if (refreshUserStatus(address, today))
            changed = true;
    }

    if (settings.UseGroups) {
        for (const colGroups::Pointer &group : m_groups) {
            // Group rows have an empty key and take their picture from the group's icon name,
            // shown with the online status.
            if (UserListAdd(QString(), group->GroupName,
                            m_pictures.GetUserImageKey(group->IconName, StatusCode::Online), QString(), true))
                changed = true;
        }
    }

    // Rows of contacts that are gone, and group rows while grouping is off, leave.
    for (int r = 0; r < m_model.count(); ++r) {
        const ContactRow &current = m_model.rowAt(r);
        const bool isGroupRow = current.key.isEmpty();
        // A group row leaves while grouping is off; a contact row leaves once its address is no
        // longer in the collection.
        if (isGroupRow ? !settings.UseGroups : !m_users.Item(GetIPFromKey(current.key)))
            leaving.append(r);
        else if (isGroupRow && settings.DisplayIcons) {
            // r + 1 converts the model row back to the 1-based index the UserList methods expect.
            UserListSetIcon(r + 1, kGroupPicture);
            UserListSetSmallIcon(r + 1, kGroupPicture);
        }
    }
    if (!leaving.isEmpty()) {
        m_model.removeRows(leaving);
        changed = true;
    }

    m_refreshing = false;
    // A row that changed part during the walk forces the sort even when no row was added, renamed
    // or removed.
    if (changed || m_resortDue)
        UserListResetSorting();
    RefreshUserMenuItems();
    emit usersListRefreshed();
}

bool ContactList::RefreshUserStatus(const QString &address)
{
    return refreshUserStatus(address, todayText());
}

bool ContactList::refreshUserStatus(const QString &address, const QString &today)
{
    // An unknown address, or a contact without a row, changes nothing and returns false.
    const colUsers::Pointer user = m_users.Item(address);
    const int index = GetListIndexFromIP(address);
    if (!user || index <= 0)
        return false;

    if (isHidden(user->ActiveMode)) {
        UserListSetForeColor(index, kOfflineColour);
        // Its row is to leave the list.
        if (m_settings.HideOfflineUsers)
            rowChangedPart();
    } else if (isVisible(user->ActiveMode)) {
        UserListSetForeColor(index, kVisibleColour);
        // Kept with the contact list file: how long ago the contact was last seen.
        user->LastDateOnline = today;
    }

    // The result reports only a changed small icon; a new colour or date on its own returns false.
    if (!m_settings.DisplayIcons)
        return false;
    const QString key = m_pictures.GetUserImageKey(user->IconName, user->ActiveMode);
    const QString shown = UserListGetSmallIcon(index);
    // A waiting message keeps its blinking icon until it is read.
    if (isMessageBlink(shown) || shown == key)
        return false;
    UserListSetSmallIcon(index, key);
    // The row moves between the visible and the offline part of the list.
    if (m_settings.MoveOfflineToEnd
        && shown.contains(ContactPictures::kOfflineSuffix)
            != UserListGetSmallIcon(index).contains(ContactPictures::kOfflineSuffix))
        rowChangedPart();
    return true;
}

void ContactList::rowChangedPart()
{
    // RefreshUsersList reads this flag, so the sort also happens when the refresh itself changes
    // nothing.
    m_resortDue = true;
    // A refresh under way sorts once it has shown every contact.
    if (!m_refreshing && !m_network.StartupCompletePending())
        tmrDelayedListRefresh.start();
}

// --- order ------------------------------------------------------------------------

void ContactList::UserListResetSorting()
{
    // The whole new order first, then one step: rows that end where they were do not
    // move, and a re-sort that moves nothing changes nothing the view shows.
    const AppSettings &settings = m_settings;
    m_resortDue = false;
    // textOrder gives model rows in text order; the edge passes below keep this order within each
    // part.
    QList<int> order = m_model.textOrder(settings.SortAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
    QStringList moved;
    if (settings.MoveOfflineToEnd)
        order = withOfflineRowsLast(order, moved);
    // Groups are moved last, so they lead the list ahead of both the visible and the offline
    // contacts.
    order = withGroupRowsFirst(order, moved);
    applyOrder(order, moved);
}

QList<int> ContactList::presentOrder() const
{
    QList<int> order(m_model.count());
    // The identity order 0, 1, 2, …, used when only one edge pass is wanted.
    std::iota(order.begin(), order.end(), 0);
    return order;
}

QList<int> ContactList::withRowsAtEdge(const QList<int> &order, const std::function<bool(const ContactRow &)> &moves,
                                       bool toTop, QStringList &moved) const
{
    QList<int> moving;
    QList<int> staying;
    for (const int r : order)
        (moves(m_model.rowAt(r)) ? moving : staying).append(r);
    // Keys are recorded in their new order; group rows add empty keys.
    for (const int r : std::as_const(moving))
        moved.append(m_model.rowAt(r).key);
    return toTop ? moving + staying : staying + moving;
}

QList<int> ContactList::withOfflineRowsLast(const QList<int> &order, QStringList &moved) const
{
    const auto isOfflineRow = [](const ContactRow &r) { return r.smallIcon.contains(ContactPictures::kOfflineSuffix); };
    int offline = 0;
    for (int r = 0; r < m_model.count(); ++r)
        offline += isOfflineRow(m_model.rowAt(r)) ? 1 : 0;
    // When every row is offline, including an empty list (0 == 0), the order is returned unchanged
    // and nothing is recorded as moved.
    if (offline == m_model.count())
        return order;
    return withRowsAtEdge(order, isOfflineRow, false, moved);
}

QList<int> ContactList::withGroupRowsFirst(const QList<int> &order, QStringList &moved) const
{
    // Counted by the exact group mark, moved by the mark inside the key: a contact
    // whose picture name holds the word moves with the groups.
    int groupRows = 0;
    for (int r = 0; r < m_model.count(); ++r)
        groupRows += m_model.rowAt(r).smallIcon == kGroupPicture ? 1 : 0;
    // The same rule applies to a list of group rows only, or an empty list.
    if (groupRows == m_model.count())
        return order;
    return withRowsAtEdge(
        order, [](const ContactRow &r) { return r.smallIcon.contains(kGroupPicture); }, true, moved);
}

void ContactList::applyOrder(const QList<int> &order, const QStringList &moved)
{
    m_model.reorder(order);
    // The date is read only when some row moved.
    const QString today = moved.isEmpty() ? QString() : todayText();
    for (const QString &key : moved)
        refreshUserStatus(GetIPFromKey(key), today);
}

void ContactList::MoveOfflineUsersToEnd()
{
    QStringList moved;
    applyOrder(withOfflineRowsLast(presentOrder(), moved), moved);
}

void ContactList::MoveGroupRowsToTop()
{
    QStringList moved;
    applyOrder(withGroupRowsFirst(presentOrder(), moved), moved);
}

// --- contacts ---------------------------------------------------------------------

void ContactList::AddUserToList(const colUsers::Pointer &record, bool restartRefresh, bool requestPicture)
{
    // A null record is ignored.
    if (!record)
        return;
    record->Username = trimBlanks(record->Username);

    bool pictureDue = false;
    // A picture is wanted when no list holds the name or when the name is the placeholder. A file
    // already on disk is loaded; otherwise one request is made, only when asked for and none is
    // running.
    if (m_pictures.GetImageListIndexFromKey(record->IconName) == -1 || record->IconName == kUnknownName) {
        if (record->IconName != kUnknownName && ContactPictures::pictureFileExists(record->IconName))
            m_pictures.LoadUserImageIntoImageLists(record->IconName);
        else if (!record->RequestingImage && requestPicture)
            pictureDue = true;
    }

    colUsers::Pointer stored = m_users.Item(record->ipAddress);
    // For a different object with the same address, only these five fields are copied into the
    // stored record; its other fields are kept. If the two are the same object, nothing is copied.
    if (stored && stored != record) {
        stored->Username = record->Username;
        stored->IconName = record->IconName;
        stored->ClientVersion = record->ClientVersion;
        stored->LastActiveMode = record->LastActiveMode;
        stored->ActiveMode = record->ActiveMode;
    } else if (!stored) {
        m_users.AddExisting(record);
        stored = record;
    }

    // Heard now: a contact enters offline only from the stored list or the add command.
    if (stored->ActiveMode != StatusCode::Offline)
        stored->LastHeard = ++m_lastHeard;

    // Only a change from offline or invisible to another status plays the sound and shows the
    // online notice.
    if (isHidden(stored->LastActiveMode) && !isHidden(stored->ActiveMode)) {
        m_network.PlayOnlineSound();
        m_network.ShowUserOnlineChange(true, stored->ipAddress);
    }

    // A burst of presence messages leads to one refresh, after the last of them.
    if (restartRefresh && !m_network.StartupCompletePending())
        tmrDelayedListRefresh.start();

    // The request works on the stored record, so the flag and placeholder land on the object the
    // collection keeps.
    if (pictureDue)
        this->requestPicture(*stored);
}

void ContactList::requestPicture(clsUser &contact)
{
    // The name is copied because IconName is overwritten below.
    const QString name = contact.IconName;
    // Only a picture's plain file name is asked for: a ".gif" or an ".ico".
    const bool icon = name.endsWith(QLatin1String(".ico"), Qt::CaseInsensitive);
    // The extension check ignores case, so "Pic.GIF" is fetched as a file. Any other name is not
    // requested, and the contact's flag stays unset.
    if (!isPlainName(name) || !(icon || name.endsWith(QLatin1String(".gif"), Qt::CaseInsensitive)))
        return;
    // The flag and placeholder stop AddUserToList from asking again; RefreshUserIcons clears the
    // flag when the picture arrives.
    contact.RequestingImage = true;
    contact.IconName = kUnknownName;
    const QString own = m_network.LocalIP();
    if (icon) {
        // An icon goes through the picture-request queue; a ".gif" is fetched as a file from the
        // peer's images folder.
        m_network.AddDelayedImageRequest(contact.ipAddress,
                                         TransferNames::requestDatagram(kImageRequest, own, contact.ipAddress, name));
    } else {
        m_network.AddDelayedFetchRequest(
            contact.ipAddress,
            TransferNames::requestDatagram(kFileRequest, own, contact.ipAddress, TransferNames::kImagesFolder + name));
    }
}

void ContactList::RefreshUserIcons(const QString &address, const QString &pictureName)
{
    // An unknown address is ignored, and no picture name is kept for it.
    const colUsers::Pointer user = m_users.Item(address);
    if (!user)
        return;
    if (!pictureName.isEmpty())
        user->IconName = pictureName;
    const QString key = m_pictures.GetUserImageKey(user->IconName, user->ActiveMode);
    // Without a row the index is 0, and both setters ignore it; the contact's picture name and
    // flag are still updated.
    const int index = GetListIndexFromIP(address);
    UserListSetSmallIcon(index, key);
    UserListSetIcon(index, key);
    user->RequestingImage = false;
}

// --- menu -------------------------------------------------------------------------

void ContactList::RefreshUserMenuItems()
{
    // Unlike SetupListView, the items start from their defaults rather than from the current
    // state.
    ContactMenuItems items;
    items.break4 = items.cmdNewGroup = items.cmdMoveToGroup = m_settings.UseGroups;
    // The contact commands are offered only when the list has rows.
    items.contactCommands = m_model.count() > 0;
    const int selected = m_model.selectedItem();
    // An empty key marks a selected group row: history, add and move are hidden and group
    // management is shown.
    if (selected >= 0 && m_model.rowAt(selected).key.isEmpty()) {
        items.cmdHistory = items.cmdAdd = items.cmdMoveToGroup = items.break3 = false;
        items.cmdManageGroup = true;
    }
    setMenuItems(items);
}

void ContactList::setMenuItems(const ContactMenuItems &items)
{
    m_menuItems = items;
    emit menuItemsChanged();
}

// --- timers -----------------------------------------------------------------------

void ContactList::tmrDelayedListRefresh_Timer()
{
    tmrDelayedListRefresh.stop();
    // The refresh runs first, then the online count is updated.
    RefreshUsersList();
    m_network.UpdateOnlineCount();
}

void ContactList::tmrAfterRenameResort_Timer()
{
    tmrAfterRenameResort.stop();
    // The sort runs before the refresh, which sorts again only if it changes something.
    UserListResetSorting();
    RefreshUsersList();
}

QString ContactList::todayText() const
{
    // Day and month are two digits with a leading zero, the year four digits, joined by dashes.
    return m_today().toString(QStringLiteral("dd-MM-yyyy"));
}
