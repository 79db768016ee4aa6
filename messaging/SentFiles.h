#pragma once

#include <QString>

// The data folder's "Sent files": the copies of offered files, which peers that were
// offered a file fetch from.
namespace SentFiles {

// Copies the chosen file into "Sent files" under its own file name and returns the
// copy's native path; "" when nothing can be offered: a name that could not travel to
// a peer, or a copy that could not be made (an older copy of that name is then kept
// as it was). The copy is written beside its target and takes its place only when
// complete, and a chosen file that already is that copy is offered as it is, so the
// file the user chose is never lost on the way.
QString CopyToSentFiles(const QString &chosenFile);

} // namespace SentFiles
