#pragma once

#include <QString>
#include <QUrl>

// Addresses in message texts: turned into links when a message is shown, and the
// rule for which clicked addresses the program hands to the desktop.
//
// Positions are indexes into the text (0 for the first character).
namespace LinkFormatter {

// The length from which TruncateURLs shortens a link's shown text.
inline constexpr int kShownLinkLength = 60;

// Every address of the text ("scheme://...", and a word that starts with "www." and a
// host name, which gets "http://") becomes <a href="address" target="_blank">shown</a>.
// A "file://" link shows only its path; "%20" in an address becomes a blank; with
// truncate the shown text is shortened with GetShorterName to kShownLinkLength.
QString FormatLinks(const QString &text, bool truncate);

// The start of the first link: the leftmost of the letters right before the first
// "://" (the "://" itself when no letter precedes it); -1 without "://".
qsizetype FindLinkStart(const QString &text);
// The end of the first link: the first character after the first "://" that is not
// an address character, or the text's length; -1 without "://".
qsizetype FindLinkEnd(const QString &text);
// Removes the characters [start, end) from text and returns them.
QString CutRange(QString &text, qsizetype start, qsizetype end);

// A text longer than maxLen becomes its first maxLen - 2 characters and "...";
// any other text is returned as it is.
QString GetShorterName(const QString &text, qsizetype maxLen);

// What a click on an address of the conversation view leads to.
enum class LinkOpening {
    Open,    // a web or ftp address with a host: handed to the desktop at once
    Confirm, // a local file: handed over only after the user agreed
    Refuse,  // anything else: not opened
};
LinkOpening linkOpeningFor(const QUrl &url);

} // namespace LinkFormatter
