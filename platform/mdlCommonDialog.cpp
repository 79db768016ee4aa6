/*
 * Turns a filter text of zero-separated description and pattern pairs into Qt name filters, builds
 * the open and save dialogs from one shared set-up, and runs either to a single chosen path. Font
 * choices go through FontDialog, with colours converted between QColor and a packed 32-bit number
 * on the way in and out.
 */
#include "mdlCommonDialog.h"

#include "FontDialog.h"

#include <QFileDialog>
#include <QRegularExpression>

namespace mdlCommonDialog {

namespace {

QString qtPatterns(const QString &patternText)
{
    QStringList patterns;
    for (const QString &part : patternText.split(QLatin1Char(';'))) {
        const QString pattern = part.trimmed();
        if (pattern.isEmpty())
            continue;
        // "*.*" stands for every file, also those without a dot in their name.
        patterns.append(pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern);
    }
    return patterns.join(QLatin1Char(' '));
}

QString nameFilter(QString description, const QString &patterns)
{
    // Qt reads a filter's patterns from its last parenthesised part.
    static const QRegularExpression shownPatterns(QStringLiteral("\\s*\\([^()]*[*?][^()]*\\)\\s*$"));
    // Only a trailing group holding * or ? is dropped: "Text (*.txt)" gets its group rebuilt from
    // the real patterns, while "Notes (old)" keeps its group and becomes "Notes (old) (*.txt)".
    description.remove(shownPatterns);
    return description + QStringLiteral(" (") + patterns + QLatin1Char(')');
}

std::unique_ptr<QFileDialog> createFileDialog(QWidget *owner, const QString &title, const QString &initialFolder,
                                              const QString &filter, QFileDialog::AcceptMode mode)
{
    auto dialog = std::make_unique<QFileDialog>(owner, title, initialFolder);
    dialog->setAcceptMode(mode);
    // AnyFile lets the user name a file that does not exist, in either mode.
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    const QStringList filters = qtNameFilters(filter);
    // With no usable pair the dialog keeps Qt's default filter.
    if (!filters.isEmpty())
        dialog->setNameFilters(filters);
    return dialog;
}

QString runFileDialog(QFileDialog &dialog)
{
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    // value(0) yields an empty string when nothing is selected.
    return dialog.selectedFiles().value(0);
}

} // namespace

QStringList qtNameFilters(const QString &filterText)
{
    // "Text\0*.txt\0\0" splits into "Text", "*.txt", "", ""; the pair at index 2 has an empty
    // description and ends the loop.
    const QStringList parts = filterText.split(QChar(u'\0'));
    QStringList filters;
    // Only whole pairs are read, so a trailing description without patterns is ignored.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = parts.at(i).trimmed();
        if (description.isEmpty())
            break;
        const QString patterns = qtPatterns(parts.at(i + 1));
        // A pair whose patterns are all empty is skipped without ending the list.
        if (!patterns.isEmpty())
            filters.append(nameFilter(description, patterns));
    }
    return filters;
}

std::unique_ptr<QFileDialog> createOpenDialog(QWidget *owner, const QString &title, const QString &initialFolder,
                                              const QString &filter)
{
    return createFileDialog(owner, title, initialFolder, filter, QFileDialog::AcceptOpen);
}

std::unique_ptr<QFileDialog> createSaveDialog(QWidget *owner, const QString &title, const QString &initialFolder,
                                              const QString &filter)
{
    auto dialog = createFileDialog(owner, title, initialFolder, filter, QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(QLatin1String(kSaveDefaultSuffix));
    return dialog;
}

QString ShowOpenDialog(QWidget *owner, const QString &title, const QString &initialFolder, const QString &filter)
{
    return runFileDialog(*createOpenDialog(owner, title, initialFolder, filter));
}

QString ShowSaveDialog(QWidget *owner, const QString &title, const QString &initialFolder, const QString &filter)
{
    return runFileDialog(*createSaveDialog(owner, title, initialFolder, filter));
}

QColor colourFromLong(qint32 value)
{
    // Example: 0x00FF8040 gives red 0x40, green 0x80, blue 0xFF; the top byte is ignored.
    const quint32 v = quint32(value);
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

qint32 longFromColour(const QColor &colour)
{
    return qint32(quint32(colour.red()) | quint32(colour.green()) << 8 | quint32(colour.blue()) << 16);
}

bool ShowFontDialog(QWidget *owner, QString &fontName, qint16 &fontSize, qint32 &colour)
{
    FontDialog dialog(owner);
    dialog.setFontName(fontName);
    dialog.setPointSize(fontSize);
    dialog.setColour(colourFromLong(colour));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    fontName = dialog.fontName();
    fontSize = qint16(dialog.pointSize());
    colour = longFromColour(dialog.colour());
    return true;
}

} // namespace mdlCommonDialog
