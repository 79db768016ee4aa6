#pragma once

#include <QString>
#include <QVariant>

class QListWidget;
class QListWidgetItem;

// What the pickers and the group editor share: the ordered insertion of their lists,
// the status marks of the quick-send picker, and the addresses of chosen entries.
// Every entry carries the address (or group name) it stands for as its item data, never
// a row position: the contact list re-sorts on every burst of presence messages, and a
// position taken at opening would reach another contact by the time the user chooses.
namespace PickerLists {

// The role under which an entry keeps its address or group name.
constexpr int kKeyRole = Qt::UserRole;

// Inserts text, keeping key with it, before the first entry that sorts after it
// (compared without regard to letter case); at the end when there is none. Entries
// equal to text stay before it, so equal names keep the order they were added in.
// Returns the new entry.
QListWidgetItem *AddItemToListInOrder(QListWidget &list, const QString &text, const QString &key);

// The mark the quick-send picker appends to a row's text for its picture key (compared
// in lower case): " [AWAY]", " [DND]", " [GROUP]" or "".
QString StatusMark(const QString &iconKey);

// Removes from the end of text, in this order and each at most once, " [AWAY]",
// " [DND]" and " [GROUP]" (exact letter case).
QString StripStatusSuffix(const QString &text);

// The keys of the selected entries (or, with checked, the ticked ones), in list order,
// leaving out empty keys.
QStringList chosenKeys(const QListWidget &list, bool checked = false);

} // namespace PickerLists
