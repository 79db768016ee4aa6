#pragma once

#include <QApplication>
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace testsupport {

// Absolute path of a file under tests/fixtures.
QString fixturePath(const QString &name);

// Whole content of a fixture file; empty when it cannot be read.
QByteArray readFixture(const QString &name);

// Whether every part occurs in text, each after the one before it.
bool appearsInOrder(const QString &text, const QStringList &parts);

// The visible top-level windows of one class.
template <typename Window>
QList<Window *> visibleWindows()
{
    QList<Window *> found;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<Window *>(widget); window && window->isVisible())
            found.append(window);
    }
    return found;
}

} // namespace testsupport
