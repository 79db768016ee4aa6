#pragma once

#include <QString>

// True for a peer version text whose third "."-separated part (the revision) is a
// 16-bit whole number from 1 to 558: the old releases that name emoticons without
// their folder. Every other text, an empty, malformed or out-of-range one included,
// is not really old.
bool IsReallyOldVersion(const QString &version);
