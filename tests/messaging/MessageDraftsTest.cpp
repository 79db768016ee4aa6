/*
 * Tests how MessageDrafts keeps typed drafts in a JSON file. The fixture points each MessageDrafts
 * at a path inside a temporary folder through a callback. A fresh object therefore reads only what
 * an earlier one left on disk, as a new run of the program would. One test covers the round trip,
 * lookup by window kind and recipients, and removal. The other covers unreadable files being set
 * aside.
 */
#include "MessageDrafts.h"
#include "ScopedXdgHome.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Window = MessageDrafts::Window;

class MessageDraftsTest : public ::testing::Test
{
protected:
    // Removed with the fixture, together with everything written under it.
    QTemporaryDir folder;
    // The "data" subfolder does not exist yet, so whatever writes here first must create it.
    QString path = folder.filePath(QStringLiteral("data/drafts.json"));
    MessageDrafts drafts() const
    {
        // The callback captures this, so a returned object must not outlive the fixture.
        return MessageDrafts([this] { return path; });
    }
    void writeFile(const QByteArray &bytes) const
    {
        // The folder must exist before QFile can create the file.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // ASSERT_TRUE in a void helper returns only from the helper. The test itself goes on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
};

} // namespace

// Every draft comes back in the next run as it was typed, for its kind of window and its
// recipients in any order; a blank one is no draft.
TEST_F(MessageDraftsTest, DraftsComeBackAsTypedForTheirWindowAndRecipients)
{
    // Mixes a line break, Cyrillic letters, an emoji, "&", markup, quotes and a trailing tab. The
    // round trip must neither escape nor trim any of them.
    const QString text = QString::fromUtf8("Line one\nЛиния два 😀 & <b>\"quoted\"</b>\t");
    {
        MessageDrafts run = drafts();
        EXPECT_TRUE(run.keep(Window::Message, QStringLiteral("10.0.0.3,10.0.0.2"), {text}));
        // The second Draft field is the question flag, checked true here and false for the next
        // draft.
        EXPECT_TRUE(run.keep(Window::Announcement, QStringLiteral("10.0.0.2"), {QStringLiteral("Lunch?"), true}));
        EXPECT_TRUE(run.keep(Window::Announcement, QStringLiteral("10.0.0.3"), {QStringLiteral("Cake!"), false}));
        // Whitespace only: keep still succeeds, yet no draft is found for this address afterwards.
        EXPECT_TRUE(run.keep(Window::Message, QStringLiteral("10.0.0.4"), {QStringLiteral(" \n\t ")}));
        EXPECT_TRUE(run.keep(Window::Message, QString(), {QStringLiteral("to no one")}));
    }
    // Owner read and write only.
    EXPECT_EQ(testsupport::unixMode(path), 0600);
    MessageDrafts next = drafts();
    EXPECT_EQ(next.draftFor(Window::Message, QStringLiteral("10.0.0.2,10.0.0.3")).text, text);
    EXPECT_EQ(next.draftFor(Window::Message, QStringLiteral("10.0.0.3,10.0.0.2,10.0.0.3")).text, text);
    EXPECT_TRUE(next.draftFor(Window::Message, QStringLiteral("10.0.0.2")).text.isEmpty()) << "another list";
    EXPECT_TRUE(next.draftFor(Window::Announcement, QStringLiteral("10.0.0.2,10.0.0.3")).text.isEmpty())
        << "another kind of window";
    const MessageDrafts::Draft question = next.draftFor(Window::Announcement, QStringLiteral("10.0.0.2"));
    EXPECT_EQ(question.text, QStringLiteral("Lunch?"));
    EXPECT_TRUE(question.question);
    EXPECT_FALSE(next.draftFor(Window::Announcement, QStringLiteral("10.0.0.3")).question);
    EXPECT_TRUE(next.draftFor(Window::Message, QStringLiteral("10.0.0.4")).text.isEmpty());

    // Forgetting the last draft leaves no file behind.
    EXPECT_TRUE(next.forget(Window::Message, QStringLiteral("10.0.0.2,10.0.0.3")));
    EXPECT_TRUE(next.forget(Window::Announcement, QStringLiteral("10.0.0.2")));
    // One draft remains, so the file stays until the last forget.
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_TRUE(next.forget(Window::Announcement, QStringLiteral("10.0.0.3")));
    EXPECT_FALSE(QFile::exists(path));
}

// A drafts file the program did not write that way is kept aside whole, never written
// over; the drafts start empty and the next one is kept in a new file.
TEST_F(MessageDraftsTest, AFileThatCannotBeReadIsKeptAside)
{
    // Each entry breaks the expected form differently. They are truncated JSON, not JSON, "drafts"
    // not an array, an unknown window kind, a number as recipients, and an empty file.
    const QByteArray damaged[] = {
        "{\"drafts\":[{\"window\":\"message\",\"to\":\"10.0.0.2\",\"text\":\"Hi\"", // cut short
        "not json",
        "{\"drafts\":{}}",
        "{\"drafts\":[{\"window\":\"letter\",\"to\":\"10.0.0.2\",\"text\":\"Hi\"}]}",
        "{\"drafts\":[{\"window\":\"message\",\"to\":2,\"text\":\"Hi\"}]}",
        "",
    };
    for (const QByteArray &bytes : damaged) {
        SCOPED_TRACE(bytes.toStdString());
        // Clears the data folder each round, so neither the ".damaged" copy nor a new file carries
        // over.
        QDir(QFileInfo(path).absolutePath()).removeRecursively();
        writeFile(bytes);
        MessageDrafts run = drafts();
        EXPECT_TRUE(run.draftFor(Window::Message, QStringLiteral("10.0.0.2")).text.isEmpty());
        // The unreadable file is kept beside the path with ".damaged" appended, byte for byte.
        QFile aside(path + QStringLiteral(".damaged"));
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        EXPECT_EQ(aside.readAll(), bytes);
        // After setting the file aside, keeping a draft writes a fresh file that a new object
        // reads back.
        EXPECT_TRUE(run.keep(Window::Message, QStringLiteral("10.0.0.2"), {QStringLiteral("new")}));
        EXPECT_EQ(drafts().draftFor(Window::Message, QStringLiteral("10.0.0.2")).text, QStringLiteral("new"));
    }
}
