/*
 * Checks the please-wait window: its starting texts and empty bars, that its step bar stops at the
 * maximum it was given, and that unpacking the resource files carries that bar to its last step.
 * Controls are found by object name, and the unpacking may not ask the user anything.
 */
#include "frmPleaseWait.h"

#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

template <typename T>
T *control(const QWidget &window, const char *name)
{
    // Searches all of the window's descendants by object name; a missing control is reported under
    // that name.
    T *child = window.findChild<T *>(QLatin1String(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

struct NoQuestions : UnpackErrorQuestion {
    // Any question fails the test, but it still answers "continue" so that the unpacking and the
    // checks after it go on.
    bool askToContinue(int errorNumber, const QString &) override
    {
        ADD_FAILURE() << "asked " << errorNumber;
        return true;
    }
};

} // namespace

TEST(frmPleaseWait, OpensWithItsTextsAndEmptyBars)
{
    frmPleaseWait window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Please wait..."));
    EXPECT_EQ(control<QLabel>(window, "lblInfo")->text(), QStringLiteral("Please wait, updating Varlo files..."));
    for (const char *name : {"PB", "PBImages"}) {
        const QProgressBar *bar = control<QProgressBar>(window, name);
        EXPECT_EQ(bar->minimum(), 0) << name;
        EXPECT_EQ(bar->maximum(), 100) << name;
        EXPECT_EQ(bar->value(), 0) << name;
    }
}

TEST(frmPleaseWait, StepBarStopsAtItsMaximum)
{
    frmPleaseWait window;
    // Three steps allowed and five updates made: the value is expected to stay at 3, not reach 5.
    window.SetMaxIncrements(3);
    for (int i = 0; i < 5; ++i)
        window.UpdateProgress();
    EXPECT_EQ(control<QProgressBar>(window, "PB")->value(), 3);
}

TEST(frmPleaseWait, ShowsTheUnpackingUpToItsLastStep)
{
    QTemporaryDir data;
    QTemporaryDir program;
    frmPleaseWait window;
    NoQuestions question;
    ASSERT_EQ(mdlVarloPackedFile::UnpackResourceFiles(data.path(), program.path(), window, question),
              mdlVarloPackedFile::UnpackOutcome::Continue);
    const QProgressBar *bar = control<QProgressBar>(window, "PB");
    // The unpacking is expected to set the maximum to its own step count, 9, and to end on the
    // last step, whose status text is shown below.
    EXPECT_EQ(bar->maximum(), 9);
    EXPECT_EQ(bar->value(), 9);
    EXPECT_EQ(control<QLabel>(window, "lblStatus")->text(), QStringLiteral("Removing old User Images..."));

    QWidget owner;
    QTemporaryDir again;
    // The static helper builds its own window under owner; afterwards the files are unpacked into
    // the new folder and no please-wait window is left among owner's children.
    EXPECT_EQ(frmPleaseWait::unpackWithProgress(&owner, again.path(), program.path()),
              mdlVarloPackedFile::UnpackOutcome::Continue);
    EXPECT_TRUE(QFile::exists(again.filePath("Emotes/emotes.ini")));
    EXPECT_TRUE(owner.findChildren<frmPleaseWait *>().isEmpty());
}
