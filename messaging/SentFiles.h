#pragma once

#include <QString>

// The data folder's "Sent files": the copies of offered files, which peers that were
// offered a file fetch from.
namespace SentFiles {

// The name a file is offered under: its own, with each character that has no
// Windows-1252 form (the wire's character set) as "_", one for each character.
QString wireFileName(const QString &fileName);

// Copies the chosen file into "Sent files" under name (its own file name when empty)
// and returns the copy's native path; "" when nothing can be offered: a name that
// could not travel to a peer, or a copy that could not be made. An older copy of that
// name is never replaced, since it may still be offered to someone: a file of other
// content is copied under the first free name ("report (2).txt"), and one of the same
// content is offered as the copy that holds it. The copy is written beside its target
// and takes its place only when complete, and a chosen file that already is that copy
// is offered as it is, so the file the user chose is never lost on the way.
QString CopyToSentFiles(const QString &chosenFile, const QString &name = QString());

} // namespace SentFiles
