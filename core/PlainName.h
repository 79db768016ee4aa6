#pragma once

#include <QString>
#include <QStringView>

// The one check every name from outside (a peer, a packed record, a list file) passes
// before it reaches the file system: not empty, not "." or "..", and free of the
// separators "/", "\" and ":" and of control characters.
bool isPlainName(QStringView name);

// The text with every character that check refuses (a separator or a control
// character) replaced by "_"; "" stays "".
QString plainNameFrom(QStringView text);
