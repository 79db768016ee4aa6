#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <memory>

class QFileDialog;
class QWidget;

// Choosing a file to open, a file to save to, and a font with its size and colour.
// Each dialog is modal over the owner window and gives back the user's choice, or
// nothing when the user cancels.
namespace mdlCommonDialog {

// The default extension of the save dialog.
inline constexpr char kSaveDefaultSuffix[] = "txt";

// Qt name filters for a filter text made of pairs of description and pattern, each
// ended by a zero character (an empty description ends the list early). Patterns
// separated by ";" become one filter; "*.*" means every file. A description that ends
// in its own "(patterns)" has that part replaced by the real patterns.
QStringList qtNameFilters(const QString &filterText);

// The dialogs as the Show functions run them, for callers and tests that drive them
// themselves. Any file name is accepted (no must-exist checks); the save dialog asks
// no overwrite question and adds kSaveDefaultSuffix to a name without extension.
std::unique_ptr<QFileDialog> createOpenDialog(QWidget *owner, const QString &title, const QString &initialFolder,
                                              const QString &filter);
std::unique_ptr<QFileDialog> createSaveDialog(QWidget *owner, const QString &title, const QString &initialFolder,
                                              const QString &filter);

// The chosen file's full path, or "" when the user cancels.
QString ShowOpenDialog(QWidget *owner, const QString &title, const QString &initialFolder, const QString &filter);
QString ShowSaveDialog(QWidget *owner, const QString &title, const QString &initialFolder, const QString &filter);

// Colours are kept as 32-bit numbers with red in the low byte, then green and blue.
QColor colourFromLong(qint32 value);
qint32 longFromColour(const QColor &colour);

// Shows the font dialog preset with the three values; true when the user confirms,
// and then the three hold the choice. Cancelling returns false and changes nothing.
bool ShowFontDialog(QWidget *owner, QString &fontName, qint16 &fontSize, qint32 &colour);

} // namespace mdlCommonDialog
