#pragma once

#include <QStringList>

#include <string>

class QWidget;

namespace testsupport {

// Every text a window shows, one line per control, as "kind name: text" (the name is
// the control's object name and left out when it has none): "title" the window's
// caption; "frame", "label", "button", "check", "radio" their captions; "tabs", "list"
// (combo boxes) and "entries" (list boxes) their entries joined by " | "; "tip" a
// control's tooltip. Hidden controls count too, as the tables of texts name them all.
QStringList shownTexts(const QWidget &window);

// How the texts a window shows differ from its table, one line per text ("missing: "
// a text of the table the window does not show, "not in the table: " one it shows
// besides); "" when they are the same, in any order.
std::string differingTexts(const QWidget &window, const QStringList &table);

} // namespace testsupport
