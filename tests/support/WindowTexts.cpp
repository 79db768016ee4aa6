/*
 * Lists the texts shown by a window's widgets, one line per control, and compares them with an
 * expected table. shownTexts() walks every descendant widget, hidden ones too, and picks the line
 * format from the first kind the widget casts to. differingTexts() builds on it by crossing the
 * table's entries off that list one at a time and reporting what is left on either side.
 */
#include "WindowTexts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>

namespace testsupport {

namespace {

QString line(const char *kind, const QWidget &control, const QString &text)
{
    const QString name = control.objectName();
    // An unnamed label gives "label: Save"; a label named ok gives "label ok: Save".
    return QLatin1String(kind) + (name.isEmpty() ? QString() : u' ' + name) + QLatin1String(": ") + text;
}

QString joined(const QStringList &entries)
{
    return entries.join(QLatin1String(" | "));
}

} // namespace

QStringList shownTexts(const QWidget &window)
{
    QStringList texts{QStringLiteral("title: ") + window.windowTitle()};
    // findChildren searches recursively, so the lines follow its order, not the layout.
    for (const QWidget *control : window.findChildren<QWidget *>()) {
        if (const auto *tabs = qobject_cast<const QTabBar *>(control)) {
            QStringList captions;
            for (int i = 0; i < tabs->count(); ++i)
                captions << tabs->tabText(i);
            texts << line("tabs", *control, joined(captions));
        } else if (const auto *combo = qobject_cast<const QComboBox *>(control)) {
            QStringList entries;
            for (int i = 0; i < combo->count(); ++i)
                entries << combo->itemText(i);
            texts << line("list", *control, joined(entries));
        } else if (const auto *list = qobject_cast<const QListWidget *>(control)) {
            QStringList entries;
            for (int i = 0; i < list->count(); ++i)
                entries << list->item(i)->text();
            texts << line("entries", *control, joined(entries));
        } else if (const auto *frame = qobject_cast<const QGroupBox *>(control)) {
            texts << line("frame", *control, frame->title());
        } else if (const auto *label = qobject_cast<const QLabel *>(control); label && !label->text().isEmpty()) {
            texts << line("label", *control, label->text());
        } else if (const auto *check = qobject_cast<const QCheckBox *>(control)) {
            texts << line("check", *control, check->text());
        } else if (const auto *radio = qobject_cast<const QRadioButton *>(control)) {
            texts << line("radio", *control, radio->text());
        } else if (const auto *button = qobject_cast<const QPushButton *>(control)) {
            texts << line("button", *control, button->text());
        }
        // The tooltip line is added for every widget that has one, including widgets of no listed
        // kind.
        if (!control->toolTip().isEmpty())
            texts << line("tip", *control, control->toolTip());
    }
    return texts;
}

std::string differingTexts(const QWidget &window, const QStringList &table)
{
    QStringList shown = shownTexts(window);
    QString differences;
    for (const QString &text : table) {
        // removeOne drops one match only, so a text the table names twice must be shown twice; if
        // it is shown once, the second entry is reported missing.
        if (!shown.removeOne(text))
            differences += QLatin1String("missing: ") + text + u'\n';
    }
    for (const QString &text : std::as_const(shown))
        differences += QLatin1String("not in the table: ") + text + u'\n';
    // Empty when every table entry was matched and nothing shown was left over.
    return differences.toStdString();
}

} // namespace testsupport
