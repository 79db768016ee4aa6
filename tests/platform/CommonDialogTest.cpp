/*
 * Checks how Windows-style filter texts become Qt name filters, how the save and open dialogs are
 * set up and what they return, the colour-number conversion, and the font dialog. Modal dialogs
 * are driven by whenShown, which queues an action to run once the dialog's own event loop starts.
 * Each whenShown call must therefore come just before the Show call it is meant for. The font
 * dialog writes its choices back only when confirmed.
 */
#include "FontDialog.h"
#include "mdlCommonDialog.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace mdlCommonDialog;

// Each part is followed by a zero, so an empty part leaves two zeros in a row, which the cases use
// as the end of the list.
QString filterText(std::initializer_list<const char *> parts)
{
    QString text;
    for (const char *p : parts) {
        text += QString::fromUtf8(p);
        text += QChar(u'\0');
    }
    return text;
}

// The rows show the rules. "*.*" becomes "*". Patterns are split at ';', trimmed and joined by
// spaces. Bracketed patterns in a description are replaced by the real ones, while brackets
// holding no pattern stay. A trailing description without a pattern is dropped, and a blank
// pattern skips only its own pair.
TEST(CommonDialog, FilterTextToQtFilters)
{
    struct Case {
        const char *what;
        QString text;
        QStringList filters;
    } cases[] = {
        {"two pairs",
         filterText({"Text Files (*.txt)", "*.txt", "All Files (*.*)", "*.*"}),
         {"Text Files (*.txt)", "All Files (*)"}},
        {"several patterns", filterText({"Pictures", "*.gif;*.jpg; *.ico"}), {"Pictures (*.gif *.jpg *.ico)"}},
        {"description shows other patterns", filterText({"Pictures (*.bmp)", "*.gif"}), {"Pictures (*.gif)"}},
        {"brackets without patterns stay",
         filterText({"Pictures (GIF, JPEG)", "*.gif;*.JPG"}),
         {"Pictures (GIF, JPEG) (*.gif *.JPG)"}},
        {"no closing zero", QStringLiteral("Text") + QChar(u'\0') + QStringLiteral("*.txt"), {"Text (*.txt)"}},
        {"empty text ends the list", filterText({"A", "*.a", "", "B", "*.b"}), {"A (*.a)"}},
        {"description without pattern", filterText({"A", "*.a", "B"}), {"A (*.a)"}},
        {"empty pattern skipped", filterText({"A", " ; ", "B", "*.b"}), {"B (*.b)"}},
        {"no filter", QString(), {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(qtNameFilters(c.text), c.filters) << c.what;
}

TEST(CommonDialog, FileDialogsAreSetUpLikeTheSystemOnes)
{
    QTemporaryDir dir;
    const QString filter = filterText({"Text Files (*.txt)", "*.txt", "All Files (*.*)", "*.*"});

    const auto save = createSaveDialog(nullptr, QStringLiteral("Export to..."), dir.path(), filter);
    EXPECT_EQ(save->windowTitle(), QStringLiteral("Export to..."));
    EXPECT_EQ(save->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(save->fileMode(), QFileDialog::AnyFile);
    // Overwrites are not confirmed, and the default suffix comes from the first filter's pattern.
    EXPECT_TRUE(save->testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_EQ(save->defaultSuffix(), QStringLiteral("txt"));
    EXPECT_EQ(save->nameFilters(), (QStringList{"Text Files (*.txt)", "All Files (*)"}));
    EXPECT_EQ(QDir(save->directory()), QDir(dir.path()));

    const auto open =
        createOpenDialog(nullptr, QStringLiteral("Send a file"), dir.path(), filterText({"All Files (*.*)", "*.*"}));
    EXPECT_EQ(open->acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(open->fileMode(), QFileDialog::AnyFile);
    // A filter of "*.*" alone gives no default suffix.
    EXPECT_TRUE(open->defaultSuffix().isEmpty());
    EXPECT_EQ(open->nameFilters(), QStringList{"All Files (*)"});
}

// Acts on the modal dialog once its loop runs; a dialog of another kind is cancelled
// so that the test cannot hang.
template <typename Dialog>
void whenShown(std::function<void(Dialog *)> act)
{
    // The test itself runs no event loop, so a zero-time single shot first fires inside the modal
    // dialog's exec loop, when activeModalWidget is that dialog.
    QTimer::singleShot(0, qApp, [act] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *dialog = qobject_cast<Dialog *>(modal)) {
            act(dialog);
            return;
        }
        ADD_FAILURE() << "expected dialog not shown";
        // Rejecting a dialog of the wrong kind lets its exec return, so the test fails instead of
        // blocking.
        if (auto *other = qobject_cast<QDialog *>(modal))
            other->reject();
    });
}

// QFileDialog hides its accept(); the dialog's public one runs it.
void accept(QDialog *dialog)
{
    // Access is checked against the static type QDialog, and the virtual call still reaches the
    // file dialog's own accept.
    dialog->accept();
}

TEST(CommonDialog, FileDialogResults)
{
    QTemporaryDir dir;
    const QString existing = dir.filePath(QStringLiteral("log.txt"));
    QFile f(existing);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // One byte is written so the file exists on disk before the save dialog is shown.
    f.write("x");
    f.close();
    const QString filter = filterText({"Text Files (*.txt)", "*.txt"});

    // An existing file is returned without an overwrite question.
    whenShown<QFileDialog>([&](QFileDialog *d) {
        d->selectFile(existing);
        accept(d);
    });
    EXPECT_EQ(ShowSaveDialog(nullptr, QStringLiteral("Save"), dir.path(), filter), existing);

    whenShown<QFileDialog>([&](QFileDialog *d) {
        d->selectFile(dir.filePath(QStringLiteral("report")));
        accept(d);
    });
    // A name without a suffix gets ".txt" from the dialog's default suffix.
    EXPECT_EQ(ShowSaveDialog(nullptr, QStringLiteral("Save"), dir.path(), filter),
              dir.filePath(QStringLiteral("report.txt")));

    whenShown<QFileDialog>([&](QFileDialog *d) {
        d->selectFile(existing);
        accept(d);
    });
    EXPECT_EQ(ShowOpenDialog(nullptr, QStringLiteral("Open"), dir.path(), filter), existing);

    // A rejected dialog returns an empty string, for open and save alike.
    whenShown<QFileDialog>([](QFileDialog *d) { d->reject(); });
    EXPECT_EQ(ShowOpenDialog(nullptr, QStringLiteral("Open"), dir.path(), filter), QString());
    whenShown<QFileDialog>([](QFileDialog *d) { d->reject(); });
    EXPECT_EQ(ShowSaveDialog(nullptr, QStringLiteral("Save"), dir.path(), filter), QString());
}

TEST(CommonDialog, ColourNumbersHoldRedInTheLowByte)
{
    struct Case {
        qint32 value;
        QColor colour;
    } cases[] = {
        {0x000000FF, QColor(255, 0, 0)},        {0x0000FF00, QColor(0, 255, 0)},     {0x00FF0000, QColor(0, 0, 255)},
        {0x00123456, QColor(0x56, 0x34, 0x12)}, {0x00FFFFFF, QColor(255, 255, 255)}, {0, QColor(0, 0, 0)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(colourFromLong(c.value), c.colour) << std::hex << c.value;
        EXPECT_EQ(longFromColour(c.colour), c.value) << std::hex << c.value;
    }
}

TEST(CommonDialog, FontSizesStayWithinEightToSeventyTwo)
{
    FontDialog dialog;
    // Sizes below 8 are raised to 8 and sizes above 72 lowered to 72.
    for (auto [asked, kept] : {std::pair{10, 10}, {8, 8}, {72, 72}, {7, 8}, {0, 8}, {73, 72}, {400, 72}}) {
        dialog.setPointSize(asked);
        EXPECT_EQ(dialog.pointSize(), kept) << asked;
    }
}

TEST(CommonDialog, FontDialogGivesBackTheChoiceOnlyWhenConfirmed)
{
    const QString family = QFont().family();
    QString name = QStringLiteral("No Such Font Family");
    qint16 size = 10;
    qint32 colour = 0x00123456;

    // The dialog opens on the size and colour passed in. Rejecting it, even after the size was
    // changed to 30, leaves all three outputs untouched.
    whenShown<FontDialog>([](FontDialog *d) {
        EXPECT_EQ(d->pointSize(), 10);
        EXPECT_EQ(d->colour(), QColor(0x56, 0x34, 0x12));
        d->txtSize->setValue(30);
        d->reject();
    });
    EXPECT_FALSE(ShowFontDialog(nullptr, name, size, colour));
    EXPECT_EQ(name, QStringLiteral("No Such Font Family"));
    EXPECT_EQ(size, 10);
    EXPECT_EQ(colour, 0x00123456);

    // An installed family, so the confirmed dialog has a real family to give back.
    name = family;
    whenShown<FontDialog>([](FontDialog *d) {
        d->txtSize->setValue(14);
        d->setColour(QColor(0, 0, 255));
        d->accept();
    });
    EXPECT_TRUE(ShowFontDialog(nullptr, name, size, colour));
    EXPECT_FALSE(name.isEmpty());
    EXPECT_EQ(size, 14);
    // Blue (0, 0, 255) returns as 0x00FF0000 because blue is the third byte.
    EXPECT_EQ(colour, 0x00FF0000);
}

} // namespace
