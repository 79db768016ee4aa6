#pragma once

#include "BidiText.h"

#include <QString>
#include <QStringList>

#include <functional>

// Message texts between what the user types and sees and what travels. A message
// travels in Windows-1252 and every copy draws it as markup, so a character without a
// Windows-1252 form travels as its character reference ("&#1055;") and is shown as the
// character; an "&" the user typed where a reference could begin travels as "&amp;",
// so it shows as typed. Names, file names and announcements are shown as plain text
// and cannot carry references: the user is told which characters will not arrive.
namespace MessageText {

// Each "&" of a typed text that is followed by "#" or an ASCII letter, as "&amp;".
QString escapeTypedAmpersands(const QString &typed);

// For the conversation view: the numeric references to characters that mean nothing
// to markup (U+00A0 and above) as those characters, so that emoticon codes and links
// beside them are found as beside any letter. References to "<", "&" and the like,
// and references the text carries as text ("&amp;#1055;"), stay as they are.
QString withReferencedCharacters(const QString &text);

// Markup whose text (what the browser shows between the tags, references decoded) could
// reorder what the page shows around it, isolated as BidiText::isolated isolates a
// text: the isolation's initiator before it, the closers of what its text leaves open
// and the isolation's closer after it, its text's stray closers (written as characters
// or as references) left out. Tags and attribute values are not text and count for
// nothing. Markup that cannot reorder anything is returned as it is.
QString isolatedMarkup(const QString &markup, BidiText::Direction direction);

// A message as places that show plain text show it (the plain-text history, the
// toast, the history window and its export): every character reference decoded, then
// emoticon picture codes as the codes one types.
QString plainText(const QString &text);

// How many characters to take off the end of text so that wire(rest) has at most room
// characters; 0 when the whole text fits. A line break (CR LF), an "&amp;" and a
// character beyond the 16-bit range each count as one character, as typed.
qsizetype charactersOver(const QString &text, qsizetype room, const std::function<QString(const QString &)> &wire);

// The characters of text that travel to other computers as "?", for a notice: each
// once, separated by blanks; empty when there are none.
QString missingCharactersText(const QString &text);

// The notice that a plain text (what, such as "your nick name") has characters other
// computers show as "?", followed by the question asked.
QString missingCharactersQuestion(const QString &what, const QString &text, const QString &question);

} // namespace MessageText
