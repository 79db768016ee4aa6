/*
 * Helpers for the picker lists. They keep entries sorted without regard to case as they are
 * inserted, turn a picture key into the mark shown after a name and take such marks off again, and
 * gather the keys of the chosen entries from their item data.
 */
#include "PickerLists.h"

#include <QListWidget>

namespace PickerLists {

namespace {
const QLatin1String kAwayMark(" [AWAY]");
const QLatin1String kDndMark(" [DND]");
const QLatin1String kGroupMark(" [GROUP]");
} // namespace

QListWidgetItem *AddItemToListInOrder(QListWidget &list, const QString &text, const QString &key)
{
    int row = 0;
    // A linear scan that stops at the first entry comparing greater; inserting "bob" into "alice",
    // "Bob", "carl" puts it between "Bob" and "carl".
    while (row < list.count() && QString::compare(list.item(row)->text(), text, Qt::CaseInsensitive) <= 0)
        ++row;
    auto *item = new QListWidgetItem(text);
    item->setData(kKeyRole, key);
    list.insertItem(row, item);
    return item;
}

QString StatusMark(const QString &iconKey)
{
    const QString key = iconKey.toLower();
    if (key.endsWith(QLatin1String(".away")))
        return kAwayMark;
    if (key.endsWith(QLatin1String(".dnd")))
        return kDndMark;
    if (key == QLatin1String("group"))
        return kGroupMark;
    return QString();
}

QString StripStatusSuffix(const QString &text)
{
    QString stripped = text;
    // Order matters: "x [DND] [AWAY]" loses both marks, but "x [AWAY] [DND]" loses only " [DND]".
    for (const QLatin1String mark : {kAwayMark, kDndMark, kGroupMark}) {
        if (stripped.endsWith(mark))
            stripped.chop(mark.size());
    }
    return stripped;
}

QStringList chosenKeys(const QListWidget &list, bool checked)
{
    QStringList keys;
    for (int row = 0; row < list.count(); ++row) {
        const QListWidgetItem *item = list.item(row);
        const bool chosen = checked ? item->checkState() == Qt::Checked : item->isSelected();
        const QString key = item->data(kKeyRole).toString();
        if (chosen && !key.isEmpty())
            keys.append(key);
    }
    return keys;
}

} // namespace PickerLists
