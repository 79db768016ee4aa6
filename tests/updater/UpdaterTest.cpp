/*
 * Tests the updater's steps in two ways. First, every system operation is replaced by a recording,
 * across a missing download, a replacement that succeeds on a later try and one that never
 * succeeds. Then the built updater binary runs on a temporary folder that holds shell scripts as
 * the old and new program. The recording checks how many replacement tries were made and which
 * events happened, in order. The real run checks which script was started, with what arguments and
 * working folder, and that the download was moved over the program.
 */
#include "UpdaterSteps.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// The system as a recording: the download is there or not, the program file can be
// replaced at the given attempt (0 = never).
struct RecordedSystem {
    bool downloadThere = true;
    int replacedAtAttempt = 1;
    int attempts = 0;
    QStringList events;

    UpdaterSteps::Operations operations()
    {
        UpdaterSteps::Operations o;
        o.waitForProgramToEnd = [this] { events << QStringLiteral("wait"); };
        // Only the download path counts as existing, and only while downloadThere is set.
        o.exists = [this](const QString &path) { return path.endsWith(QLatin1String("/varlo-new")) && downloadThere; };
        o.replace = [this](const QString &from, const QString &to) {
            ++attempts;
            // Attempts count from 1, so replacedAtAttempt 0 never matches and every try fails.
            const bool done = attempts == replacedAtAttempt;
            if (done)
                events << QStringLiteral("replace ") + QFileInfo(from).fileName() + QStringLiteral(" -> ") + to;
            return done;
        };
        o.showCritical = [this](const QString &text) { events << QStringLiteral("box ") + text; };
        o.start = [this](const QString &program, const QStringList &arguments, const QString &folder) {
            events << QStringLiteral("start ") + program + u' ' + arguments.join(u' ') + QStringLiteral(" in ")
                    + folder;
            return true;
        };
        return o;
    }
};

TEST(Updater, ReplacesTheProgramAndStartsItWithItsArguments)
{
    // run is given "/opt/v" without a slash, and each expected start shows the folder as
    // "/opt/v/"; with no download no replacement is tried, and the never case expects 10 tries and
    // still starts the old program.
    const struct {
        const char *name;
        bool downloadThere;
        int replacedAtAttempt;
        int attempts;
        QStringList events;
    } cases[] = {
        {"no download", false, 1, 0, {QStringLiteral("wait"), QStringLiteral("start /opt/v/varlo -a b in /opt/v/")}},
        {"third attempt",
         true,
         3,
         3,
         {QStringLiteral("wait"), QStringLiteral("replace varlo-new -> /opt/v/varlo"),
          QStringLiteral("start /opt/v/varlo -a b in /opt/v/")}},
        {"never",
         true,
         0,
         10,
         {QStringLiteral("wait"),
          QStringLiteral("box Unable to access varlo\r\n\r\nYou need permissions to write or Administrator Access to "
                         "change this file.\r\n\r\nUnable to Update."),
          QStringLiteral("start /opt/v/varlo -a b in /opt/v/")}},
    };
    for (const auto &c : cases) {
        RecordedSystem system;
        system.downloadThere = c.downloadThere;
        system.replacedAtAttempt = c.replacedAtAttempt;
        // run returns 0 in every case, replaced or not, because the recorded start always
        // succeeds.
        EXPECT_EQ(UpdaterSteps::run(QStringLiteral("/opt/v"), {QStringLiteral("-a"), QStringLiteral("b")},
                                    system.operations()),
                  0)
            << c.name;
        EXPECT_EQ(system.attempts, c.attempts) << c.name;
        EXPECT_EQ(system.events, c.events) << c.name;
    }
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeScript(const QString &path, const QByteArray &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        return false;
    file.close();
    // Owner read, write and execute, so the script can be started.
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

bool waitForFile(const QString &path)
{
    // Polls every 20 ms for up to 30 s; the started program runs detached, so its file may appear
    // after the updater has exited.
    const QDeadlineTimer deadline(30000);
    while (!QFileInfo::exists(path) && !deadline.hasExpired())
        QThread::msleep(20);
    return QFileInfo::exists(path);
}

// The real updater on a program folder of its own: a stand-in program that records
// how it was started.
TEST(Updater, TheRealUpdaterReplacesTheProgramBesideItAndStartsIt)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    ASSERT_TRUE(QFile::copy(QStringLiteral(VARLO_UPDATER_BINARY), folder + QStringLiteral("varlo-update")));
    ASSERT_TRUE(writeScript(folder + QStringLiteral("varlo"), "#!/bin/sh\necho old > \"$(dirname \"$0\")/ran\"\n"));
    // The new script writes ran.tmp and then moves it to ran, so ran appears with both lines at
    // once; the old script would write old instead.
    const QByteArray newProgram =
        "#!/bin/sh\necho \"new $*\" > \"$(dirname \"$0\")/ran.tmp\"\npwd >> \"$(dirname \"$0\")/ran.tmp\"\n"
        "mv \"$(dirname \"$0\")/ran.tmp\" \"$(dirname \"$0\")/ran\"\n";
    ASSERT_TRUE(writeScript(folder + QStringLiteral("varlo-new"), newProgram));

    QProcess updater;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    updater.setProcessEnvironment(environment);
    updater.start(folder + QStringLiteral("varlo-update"), {QStringLiteral("first"), QStringLiteral("second")});
    ASSERT_TRUE(updater.waitForFinished(30000));
    EXPECT_EQ(updater.exitCode(), 0);

    ASSERT_TRUE(waitForFile(folder + QStringLiteral("ran")));
    // The second line comes from pwd and shows the working folder the updater gave; the folder is
    // compared in canonical form.
    EXPECT_EQ(readFile(folder + QStringLiteral("ran")),
              QByteArray("new first second\n") + QFileInfo(dir.path()).canonicalFilePath().toUtf8() + '\n');
    EXPECT_EQ(readFile(folder + QStringLiteral("varlo")), newProgram);
    // The download is gone because it was moved onto varlo.
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("varlo-new")));
}

} // namespace
