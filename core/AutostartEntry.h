#pragma once

#include <QString>

// The desktop's start-with-session entry of the program:
// $XDG_CONFIG_HOME/autostart/varlo.desktop (default ~/.config/autostart).
namespace AutostartEntry {

QString filePath();

// One argument of an Exec line, quoted by the desktop-entry rules: an argument that is
// empty or holds a reserved character (blank, tab, newline, " ' \ > < ~ | & ; $ * ? # ( ) `)
// goes in double quotes with " ` $ \ escaped by a backslash; "%" is doubled.
QString execArgument(const QString &argument);

// The Exec line for a start command as the start-with-session value holds it: the
// program path, in double quotes when it holds blanks, then any arguments separated
// by blanks. "" when the command names no program.
QString execLine(const QString &command);

// Writes the entry for the command (atomically); false when it was not written.
bool write(const QString &command);

// Removes the entry; true when none is left.
bool remove();

} // namespace AutostartEntry
