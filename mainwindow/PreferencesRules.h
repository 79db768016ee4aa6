#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

// The rules of the preferences window that need no widget: the fixed lists, the
// number boxes, the default nick name and the folder summary.
namespace PreferencesRules {

// Tabs of the window, 1-based as MyLastTab stores them.
inline constexpr int kPersonalTab = 1;
inline constexpr int kImageTab = 2;
inline constexpr int kSettingsTab = 3;
inline constexpr int kAppearanceTab = 4;
inline constexpr int kFilesTab = 5;
inline constexpr int kTabCount = 5;

// "Auto Away After:", "Limit User Image Dimensions to:" and "Default Contact Name:",
// in list order (position = stored value).
QStringList autoAwayChoices();
QStringList userImageLimitChoices();
QStringList contactLabelChoices();

// The number the text begins with (leading blanks, a sign, digits and a fraction);
// 0 when it begins with none.
double leadingNumber(const QString &text);

// A beep box's value: the number the text begins with, rounded to a whole number
// with halves to even and held to the 16-bit range, so that an out-of-range entry
// cannot wrap round to another value.
qint16 beepValue(const QString &text);

// The nick name stored for an empty box: the login name, " on " and the host name.
QString defaultNickName();

// What the "Sent/Received Files" page shows for one folder.
struct FolderSummary {
    bool exists = false;
    qint64 fileCount = 0;
    qint64 totalBytes = 0;
    QString countText;
    QString sizeText;
};

// The files directly in the folder that are neither hidden nor special, their count
// and their total size (in 64 bits, so a folder over 2 GiB shows its real size), in
// whole MB with halves to even.
FolderSummary folderSummary(const QString &folderName, const QString &folderPath);
// The size text for a total: "" never; "< 1 MB" when files exist but round to 0.
QString folderSizeText(qint64 fileCount, qint64 totalBytes);

// Deletes every file of the folder; answers how many could not be deleted.
int deleteFilesIn(const QString &folderPath);

} // namespace PreferencesRules
