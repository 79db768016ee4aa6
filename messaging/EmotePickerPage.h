#pragma once

#include <QString>
#include <QStringList>

// The page of the emoticon picker: the folder's "preview.html" with its placeholder
// {emotes} replaced by one cell per emoticon, three cells to a row. The list's
// pictures come first, in list order, each cell labelled with its codes; then every
// other picture of the folder, labelled with its picture code.
namespace EmotePickerPage {

enum class BuildResult {
    Written,         // a new page is at the path
    Reused,          // the page at the path was built from the same folder
    TemplateMissing, // "preview.html" is missing; no page written
    ListMissing,     // the list file cannot be read; no page written
    WriteFailed,     // the page could not be written
};

// The text shown when the template is missing.
inline constexpr QLatin1String kTemplateMissingText("Preview.html not found, cannot generate new emotes listing!");

// Writes the page to path unless a page is there and lastEmoteFileCount already holds
// the folder's count (pictures plus non-empty list lines); the count is updated.
BuildResult BuildEmotesPreviewPage(const QString &path, qint32 &lastEmoteFileCount);

// The further codes of picture after the line just taken off the list text rest,
// as label text (" or <b>code</b>", "&nbsp;&nbsp;or&nbsp;&nbsp;<b>code</b>"); their
// lines are taken out of rest.
QString GetAlternativeEmoteCodes(const QString &picture, QString &rest);

// Removes every entry equal to name (exact letter case).
void RemoveEmoteFileFromList(QStringList &list, const QString &name);

// One cell: the picture as a link to the "emote" command with the code, the code
// and its alternatives below.
QString pickerCell(const QString &code, const QString &picture, const QString &alternatives);

} // namespace EmotePickerPage
