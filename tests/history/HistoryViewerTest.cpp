// The history viewer: rows under each filter, deletion of exactly the rows chosen, export bytes,
// opening a row, and the window driven headless.
#include "HistoryCipher.h"
#include "HistoryFile.h"
#include "HistoryListModel.h"
#include "HistoryPrompts.h"
#include "HistoryTestSupport.h"
#include "HistoryViewer.h"
#include "ScopedXdgHome.h"
#include "frmHistory.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QHeaderView>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>

using namespace historytest;

namespace {

const QString kBob = QStringLiteral("10.0.0.9");
constexpr auto kDeleted = HistoryViewer::DeleteResult::Deleted;
constexpr auto kChanged = HistoryViewer::DeleteResult::Changed;
const QString kNbsp(QChar(0x00A0));

// 2024-01-01 plus the given seconds.
double at(int seconds)
{
    return 45292.0 + seconds / 86400.0;
}

QByteArray enc(const QByteArray &plain)
{
    return HistoryCipher(QString(kDefaultHistoryKey)).encryptBytes(plain);
}

// Records of the shared test file, in file order; the one without name is not listed.
struct Entry {
    qint16 flag;
    QByteArray text;
    QByteArray name;
    int seconds;
};
const Entry kEntries[] = {
    {0, "unlisted, no name", "", 1},     {-1, "in one", "Bob", 3661},   {0, "out\r\ntwo", "Bob", 7322},
    {-1, "in three \x80", "Bob", 10983}, {0, "out four", "Bob", 14644},
};

class HistoryViewerTest : public ::testing::Test
{
protected:
    HistoryViewerTest()
        : file(host),
          viewer(file, host)
    {
        host.names.insert(kBob, QStringLiteral("Bob"));
        QDir().mkpath(host.path(QStringLiteral("History")));
    }

    QString bobFile() const { return host.path(QStringLiteral("History/") + kBob); }

    // The test file, encrypted (with the marker) or in the older plain form.
    void writeEntries(bool encrypted)
    {
        QByteArray bytes = encrypted ? QByteArray("lehntcq000") : QByteArray();
        for (const Entry &e : kEntries) {
            const QByteArray name = e.name.isEmpty() || !encrypted ? e.name : enc(e.name);
            bytes += historyRecord(e.flag, encrypted ? enc(e.text) : e.text, name, at(e.seconds));
        }
        writeFile(bobFile(), bytes);
    }

    QStringList messages() const
    {
        QStringList out;
        for (const HistoryViewer::Row &row : viewer.rows())
            out.append(row.Message);
        return out;
    }

    FakeHistoryHost host;
    HistoryFile file;
    HistoryViewer viewer;
};

TEST_F(HistoryViewerTest, RowsUnderEachFilter)
{
    writeEntries(true);
    const struct {
        int filter;
        QStringList messages;
        QList<int> numbers;
    } cases[] = {
        {HistoryViewer::Both, {"in one", "out" + kNbsp + "two", "in three \u20AC", "out four"}, {0, 1, 2, 3}},
        {HistoryViewer::IncomingOnly, {"in one", "in three \u20AC"}, {0, 2}},
        {HistoryViewer::OutgoingOnly, {"out" + kNbsp + "two", "out four"}, {1, 3}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.filter);
        ASSERT_TRUE(viewer.ReadHistory(kBob, c.filter));
        EXPECT_EQ(messages(), c.messages);
        QList<int> numbers;
        for (const HistoryViewer::Row &row : viewer.rows())
            numbers.append(row.recordNumber);
        EXPECT_EQ(numbers, c.numbers);
    }

    ASSERT_TRUE(viewer.ReadHistory(kBob, HistoryViewer::Both));
    const HistoryViewer::Row &in = viewer.rows()[0];
    const HistoryViewer::Row &out = viewer.rows()[1];
    EXPECT_EQ(in.DateTime, QStringLiteral("2024/01/01 01:01:01"));
    EXPECT_EQ(in.typeText(), QStringLiteral("incoming"));
    EXPECT_EQ(in.User, QStringLiteral("Bob"));
    EXPECT_EQ(out.DateTime, QStringLiteral("2024/01/01 02:02:02"));
    EXPECT_EQ(out.typeText(), QStringLiteral("outgoing"));
    EXPECT_EQ(out.User, host.values.MyName); // sent rows show the own name
    EXPECT_EQ(viewer.caption(), QStringLiteral("History [Bob]"));
    EXPECT_EQ(viewer.statusText(), QStringLiteral("4 items in History"));
}

TEST_F(HistoryViewerTest, ContactWithoutHistoryGetsAnEmptyListAndFile)
{
    ASSERT_TRUE(viewer.ReadHistory(kBob, HistoryViewer::Both));
    EXPECT_TRUE(viewer.rows().isEmpty());
    EXPECT_EQ(viewer.statusText(), QStringLiteral("0 items in History"));
    EXPECT_TRUE(QFileInfo::exists(bobFile()));
    EXPECT_EQ(QFileInfo(bobFile()).size(), 0);
}

TEST_F(HistoryViewerTest, DeletingARowRemovesItsRecordPastAnUnlistedOne)
{
    writeEntries(true);
    const QByteArray before = readFile(bobFile());
    ASSERT_TRUE(viewer.ReadHistory(kBob, HistoryViewer::Both));
    ASSERT_EQ(viewer.deleteRows({1}), kDeleted); // "out two"

    ASSERT_TRUE(viewer.ReadHistory(kBob, HistoryViewer::Both));
    EXPECT_EQ(messages(), (QStringList{"in one", "in three \u20AC", "out four"}));
    // Every other record is kept byte for byte, the unlisted one in front included.
    HistoryFile::Contents old;
    HistoryFile::parseRecords(before, 10, &old.records, &old.damagedTail);
    QByteArray expected("lehntcq000");
    for (int i : {0, 1, 3, 4}) {
        const HistoryRecord &r = old.records[i];
        expected += historyRecord(r.incoming, r.MessageText.toByteArray(), r.UserName.toByteArray(), r.EventTime);
    }
    EXPECT_EQ(readFile(bobFile()), expected);
}

// A message stored over several records (longer than one field holds) is one row with
// its whole text, opens whole and is deleted whole, the empty end of a text that filled
// its last field included. A full field is joined only with a record of the same
// direction and time: a text an older copy cut to a full field stays a row of its own.
TEST_F(HistoryViewerTest, AMessageStoredOverSeveralRecordsIsOneRow)
{
    QDir().mkpath(host.path(QStringLiteral("History")));
    file.setClock([] { return QDateTime(QDate(2024, 1, 1), QTime(5, 0, 0)); });
    const QString longText = QString(HistoryCipher::kMaxPlainLength, u'a') + QStringLiteral("\r\nend");
    const QString fullText(HistoryCipher::kMaxPlainLength, u'f');
    writeEntries(true);
    ASSERT_TRUE(file.AddHistoryEvent(true, kBob, longText));
    ASSERT_TRUE(file.AddHistoryEvent(false, kBob, fullText));
    // An older copy's text cut to a full field, then another message a second later.
    QByteArray older = historyRecord(-1, enc(QByteArray(HistoryCipher::kMaxPlainLength, 'c')), enc("Bob"), at(20000));
    older += historyRecord(-1, enc("next"), enc("Bob"), at(20001));
    QFile out(bobFile());
    ASSERT_TRUE(out.open(QIODevice::Append));
    out.write(older);
    out.close();

    ASSERT_TRUE(viewer.ReadHistory(kBob, HistoryViewer::Both));
    const QStringList shown = messages();
    ASSERT_EQ(shown.size(), 8);
    EXPECT_EQ(shown.at(4), QString(longText).replace(QStringLiteral("\r\n"), kNbsp));
    EXPECT_EQ(shown.at(5), fullText);
    EXPECT_EQ(shown.at(6), QString(HistoryCipher::kMaxPlainLength, u'c'));
    EXPECT_EQ(shown.at(7), QStringLiteral("next"));
    EXPECT_EQ(viewer.openRequest(4).text, longText);
    EXPECT_EQ(viewer.statusText(), QStringLiteral("8 items in History"));

    ASSERT_TRUE(viewer.ReadHistory(kBob, HistoryViewer::OutgoingOnly));
    ASSERT_EQ(messages().size(), 3);
    ASSERT_EQ(viewer.deleteRows({2}), kDeleted); // the full text, its empty end with it
    ASSERT_TRUE(viewer.ReadHistory(kBob, HistoryViewer::Both));
    ASSERT_EQ(viewer.deleteRows({4}), kDeleted); // the long one
    HistoryFile::Contents contents;
    ASSERT_TRUE(file.readContents(bobFile(), &contents));
    EXPECT_EQ(contents.records.size(), std::size(kEntries) + 2) << "no part and no empty end left behind";
    ASSERT_TRUE(viewer.ReadHistory(kBob, HistoryViewer::Both));
    EXPECT_EQ(messages(),
              (QStringList{"in one", "out" + kNbsp + "two", "in three \u20AC", "out four",
                           QString(HistoryCipher::kMaxPlainLength, u'c'), QStringLiteral("next")}));
}

// A full field goes on in the next record only when the record says so: the parts this
// program writes carry a mark in their envelopes (a negative first random value, which
// no writer of the documented envelope makes and every reader discards), and the parts
// the build before wrote without it share one enciphered name that separately written
// records never share. An older text cut to a full field, followed by a message of the
// same second, stays a row of its own, and deleting either row deletes exactly its
// records, byte for byte.
TEST_F(HistoryViewerTest, AFullFieldGoesOnOnlyWhereItsRecordSaysSo)
{
    constexpr qint32 kMark = INT32_MIN;
    struct Record {
        qint16 flag;
        qsizetype length;  // of the plain text, or kFullText, kEmptyEnd
        qint32 textRandom; // the first random value of the text's envelope
        qint32 nameRandom; // the same of the name's: records with one value share the name's bytes
        int second;
    };
    const struct {
        const char *what;
        QList<Record> records;
        QList<QList<int>> rows; // the records of each row, in order
    } cases[] = {
        {"an older text cut to a full field, then a message of the same second",
         {{-1, kFullText, 11, 50, 0}, {-1, 4, 12, 51, 0}},
         {{0}, {1}}},
        {"parts of the build before: the name enciphered once for all of them",
         {{-1, kFullText, 11, 50, 0}, {-1, kFullText, 12, 50, 0}, {-1, 4, 13, 50, 0}},
         {{0, 1, 2}}},
        {"the build before: a text that filled its field, and its empty end",
         {{0, kFullText, 11, 50, 0}, {0, kEmptyEnd, 0, 50, 0}, {0, 3, 12, 51, 0}},
         {{0, 1}, {2}}},
        {"a writer whose random values repeat: the names alike, and so are the text's",
         {{-1, kFullText, 50, 50, 0}, {-1, 4, 50, 50, 0}},
         {{0}, {1}}},
        {"parts marked as this program writes them",
         {{-1, kFullText, kMark + 11, 50, 0},
          {-1, kFullText, kMark + 12, 50, 0},
          {-1, 4, 13, 50, 0},
          {-1, 5, 14, 51, 0}},
         {{0, 1, 2}, {3}}},
        {"a marked part, then a message of the next second",
         {{-1, kFullText, kMark + 11, 50, 0}, {-1, 4, 12, 50, 1}},
         {{0}, {1}}},
        {"an older full text sent, then one received in the same second",
         {{0, kFullText, 11, 50, 0}, {-1, 4, 12, 50, 0}},
         {{0}, {1}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QList<PartFixture> parts;
        QList<QByteArray> records;
        for (qsizetype i = 0; i < c.records.size(); ++i) {
            const Record &r = c.records.at(i);
            parts << partFixture(r.length, char('a' + i), r.textRandom);
            records << historyRecord(r.flag, parts.last().field, envelope("Bob", r.nameRandom, 7),
                                     at(20000 + r.second));
        }
        const auto fileWithout = [&](const QList<int> &dropped) {
            return QByteArray("lehntcq000") + recordsWithout(records, dropped);
        };

        writeFile(bobFile(), fileWithout({}));
        ASSERT_TRUE(viewer.ReadHistory(kBob, HistoryViewer::Both));
        EXPECT_EQ(textShapes(messages()), textShapes(joinedTexts(parts, c.rows)));

        for (qsizetype row = 0; row < c.rows.size(); ++row) {
            writeFile(bobFile(), fileWithout({}));
            ASSERT_TRUE(viewer.ReadHistory(kBob, HistoryViewer::Both));
            ASSERT_EQ(viewer.deleteRows({int(row)}), kDeleted);
            EXPECT_TRUE(readFile(bobFile()) == fileWithout(c.rows.at(row))) << "deleting row " << row;
        }
    }
}

// Two lists of one history (two windows of one contact): what the other one deleted,
// or what was logged or emptied since, never makes a deletion take another message. The
// rows selected go, exactly those, while they are all still there; when one of them is
// gone already, nothing is deleted and the caller is told to read the history again.
TEST_F(HistoryViewerTest, AListReadBeforeTheFileChangedDeletesExactlyItsRowsOrNothing)
{
    const auto deleteOther = [this](const QList<int> &rows) {
        return [this, rows] {
            HistoryViewer other(file, host);
            ASSERT_TRUE(other.ReadHistory(kBob, HistoryViewer::Both));
            ASSERT_EQ(other.deleteRows(rows), kDeleted);
        };
    };
    const struct {
        const char *what;
        bool encrypted;
        std::function<void()> meanwhile;
        int filter;
        QList<int> selected;
        HistoryViewer::DeleteResult result;
        QStringList left;
    } cases[] = {
        {"an earlier row deleted in the other window",
         true,
         deleteOther({1}),
         HistoryViewer::Both,
         {2},
         kDeleted,
         {"in one", "out four"}},
        {"the same under the incoming filter",
         true,
         deleteOther({0}),
         HistoryViewer::IncomingOnly,
         {1},
         kDeleted,
         {"out" + kNbsp + "two", "out four"}},
        {"a later row deleted in the other window",
         true,
         deleteOther({3}),
         HistoryViewer::Both,
         {2},
         kDeleted,
         {"in one", "out" + kNbsp + "two"}},
        {"a message logged since",
         true,
         [this] { ASSERT_TRUE(file.AddHistoryEvent(true, kBob, QStringLiteral("new"))); },
         HistoryViewer::Both,
         {0, 2},
         kDeleted,
         {"out" + kNbsp + "two", "out four", "new"}},
        {"the oldest messages gave way to the history's room",
         true,
         [this] {
             HistoryFile::Contents contents;
             ASSERT_TRUE(file.readContents(bobFile(), &contents));
             // The unlisted record and "in one": up to where "out two" begins.
             const qint64 upTo = contents.records.at(2).MessageText.data() - contents.bytes.constData() - 4 - 10;
             ASSERT_EQ(file.dropOldest(kBob, 0, upTo, upTo), upTo);
         },
         HistoryViewer::Both,
         {2},
         kDeleted,
         {"out" + kNbsp + "two", "out four"}},
        {"the row deleted in the other window already",
         true,
         deleteOther({2}),
         HistoryViewer::Both,
         {2},
         kChanged,
         {"in one", "out" + kNbsp + "two", "out four"}},
        {"one of the rows deleted in the other window already",
         true,
         deleteOther({3}),
         HistoryViewer::Both,
         {1, 3},
         kChanged,
         {"in one", "out" + kNbsp + "two", "in three \u20AC"}},
        {"everything deleted in the other window",
         true,
         [this] {
             HistoryViewer other(file, host);
             ASSERT_TRUE(other.ReadHistory(kBob, HistoryViewer::Both));
             ASSERT_TRUE(other.deleteAll());
         },
         HistoryViewer::Both,
         {0},
         kChanged,
         {}},
        {"an older plain file converted by the other window's deletion",
         false,
         deleteOther({1}),
         HistoryViewer::Both,
         {2},
         kChanged,
         {"in one", "in three \u20AC", "out four"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        writeEntries(c.encrypted);
        ASSERT_TRUE(viewer.ReadHistory(kBob, c.filter));
        c.meanwhile();
        const QByteArray before = readFile(bobFile());
        EXPECT_EQ(viewer.deleteRows(c.selected), c.result);
        if (c.result == kChanged) {
            EXPECT_EQ(readFile(bobFile()), before) << "nothing is deleted";
        }
        ASSERT_TRUE(viewer.ReadHistory(kBob, HistoryViewer::Both));
        EXPECT_EQ(messages(), c.left);
    }
}

TEST_F(HistoryViewerTest, DeletingUnderTheIncomingFilterKeepsHiddenRows)
{
    writeEntries(true);
    ASSERT_TRUE(viewer.ReadHistory(kBob, HistoryViewer::IncomingOnly));
    ASSERT_EQ(viewer.deleteRows({1}), kDeleted); // the second shown row: "in three"
    ASSERT_TRUE(viewer.ReadHistory(kBob, HistoryViewer::Both));
    EXPECT_EQ(messages(), (QStringList{"in one", "out" + kNbsp + "two", "out four"}));
}

TEST_F(HistoryViewerTest, PlainFileIsShownAsItIsAndEncryptedByADeletion)
{
    writeEntries(false);
    const QByteArray plain = readFile(bobFile());
    ASSERT_TRUE(viewer.ReadHistory(kBob, HistoryViewer::Both));
    EXPECT_EQ(messages(), (QStringList{"in one", "out" + kNbsp + "two", "in three \u20AC", "out four"}));
    EXPECT_EQ(readFile(bobFile()), plain);

    ASSERT_EQ(viewer.deleteRows({0, 3}), kDeleted);
    const QByteArray bytes = readFile(bobFile());
    EXPECT_TRUE(bytes.startsWith("lehntcq000"));
    HistoryFile::Contents contents;
    HistoryFile::parseRecords(bytes, 10, &contents.records, &contents.damagedTail);
    ASSERT_EQ(contents.records.size(), 3);
    // The unlisted record stays unlisted: its empty name is not enciphered.
    EXPECT_TRUE(contents.records[0].UserName.isEmpty());
    EXPECT_EQ(decryptWithInitialTables(contents.records[0].MessageText.toByteArray()), "unlisted, no name");
    EXPECT_EQ(decryptWithInitialTables(contents.records[1].MessageText.toByteArray()), "out\r\ntwo");
    EXPECT_EQ(decryptWithInitialTables(contents.records[2].UserName.toByteArray()), "Bob");
    EXPECT_EQ(contents.records[2].EventTime, at(10983));

    ASSERT_TRUE(viewer.ReadHistory(kBob, HistoryViewer::Both));
    EXPECT_EQ(messages(), (QStringList{"out" + kNbsp + "two", "in three \u20AC"}));
}

TEST_F(HistoryViewerTest, DeleteAllLeavesAnEmptyFileThatTheNextEventStartsAgain)
{
    writeEntries(true);
    ASSERT_TRUE(viewer.ReadHistory(kBob, HistoryViewer::Both));
    ASSERT_TRUE(viewer.deleteAll());
    EXPECT_TRUE(viewer.rows().isEmpty());
    EXPECT_EQ(QFileInfo(bobFile()).size(), 0);

    ASSERT_TRUE(file.AddHistoryEvent(true, kBob, QStringLiteral("again")));
    EXPECT_TRUE(readFile(bobFile()).startsWith("lehntcq000"));
    ASSERT_TRUE(viewer.ReadHistory(kBob, HistoryViewer::Both));
    EXPECT_EQ(messages(), QStringList{QStringLiteral("again")});
}

TEST_F(HistoryViewerTest, ExportedBytes)
{
    writeEntries(true);
    ASSERT_TRUE(viewer.ReadHistory(kBob, HistoryViewer::Both));
    const QString target = host.path(QStringLiteral("export.txt"));
    writeFile(target, "old content that is longer than the export will be, by far, really");

    ASSERT_EQ(viewer.exportRows(target, {2, 1}), HistoryViewer::ExportResult::Written);
    EXPECT_EQ(readFile(target),
              QByteArray("2024/01/01 02:02:02\toutgoing\tout\xC2\xA0two\n"
                         "2024/01/01 03:03:03\tincoming\tin three \xE2\x82\xAC\n"));

    EXPECT_EQ(viewer.exportRows(host.path(QStringLiteral("no/such/folder/x.txt")), {0}),
              HistoryViewer::ExportResult::OpenFailed);
}

// The export is a text file as a Linux editor reads it: UTF-8 without a byte-order
// mark, one line per row ended by a line feed, whatever characters the rows hold;
// characters Windows-1252 lacks are written as themselves.
TEST_F(HistoryViewerTest, ExportIsUtf8WithLineFeedsWhateverTheCharacters)
{
    writeEntries(true);
    ASSERT_TRUE(file.AddHistoryEvent(true, kBob, QStringLiteral("&#1055; 1")));
    host.plainText = [](const QString &text) {
        return QString(text).replace(QStringLiteral("&#1055;"), QString::fromUtf8("П"));
    };
    ASSERT_TRUE(viewer.ReadHistory(kBob, HistoryViewer::Both));
    ASSERT_EQ(viewer.rows().size(), 5);
    const QString target = host.path(QStringLiteral("export.txt"));

    ASSERT_EQ(viewer.exportRows(target, {2, 4}), HistoryViewer::ExportResult::Written);
    const QByteArray bytes = readFile(target);
    EXPECT_TRUE(bytes.startsWith("2024/01/01 03:03:03\tincoming\tin three \xE2\x82\xAC\n")) << bytes.toStdString();
    EXPECT_TRUE(bytes.endsWith("\tincoming\t\xD0\x9F 1\n")) << bytes.toStdString();
    EXPECT_EQ(bytes.count('\n'), 2);
    EXPECT_FALSE(bytes.contains('\r'));

    ASSERT_EQ(viewer.exportRows(target, {2}), HistoryViewer::ExportResult::Written);
    EXPECT_EQ(readFile(target), QByteArray("2024/01/01 03:03:03\tincoming\tin three \xE2\x82\xAC\n"));
}

// The export dialog offers a file named after the contact's history in the Documents
// folder, or in the home folder when there is no Documents folder; a name the file
// system cannot take as it stands has those characters replaced.
TEST_F(HistoryViewerTest, ExportOffersAFileNamedAfterTheContactInDocuments)
{
    QTemporaryDir home;
    testsupport::ScopedEnvironment environment;
    environment.set("HOME", home.path());
    environment.set("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")));
    writeEntries(true);
    ASSERT_TRUE(viewer.ReadHistory(kBob, HistoryViewer::Both));
    EXPECT_EQ(viewer.exportPathSuggestion(), home.filePath(QStringLiteral("History [Bob].txt")));
    ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("Documents")));
    EXPECT_EQ(viewer.exportPathSuggestion(), home.filePath(QStringLiteral("Documents/History [Bob].txt")));

    host.names.insert(kBob, QStringLiteral("a/b\\c:d\te"));
    ASSERT_TRUE(viewer.ReadHistory(kBob, HistoryViewer::Both));
    EXPECT_EQ(viewer.exportPathSuggestion(), home.filePath(QStringLiteral("Documents/History [a_b_c_d_e].txt")));
    host.names.remove(kBob);
    ASSERT_TRUE(viewer.ReadHistory(kBob, HistoryViewer::Both));
    EXPECT_EQ(viewer.exportPathSuggestion(), home.filePath(QStringLiteral("Documents/History.txt")));
}

TEST_F(HistoryViewerTest, OpeningARow)
{
    writeEntries(true);
    host.values.LastKnownLocalIP = QStringLiteral("127.0.0.5");
    ASSERT_TRUE(viewer.ReadHistory(kBob, HistoryViewer::Both));

    const HistoryViewer::OpenRequest out = viewer.openRequest(1);
    EXPECT_EQ(out.text, QStringLiteral("out\r\ntwo"));
    EXPECT_EQ(out.hostName, QStringLiteral("127.0.0.5"));
    EXPECT_EQ(out.fromName, host.values.MyName);
    EXPECT_EQ(out.date, QStringLiteral("2024/01/01"));
    EXPECT_EQ(out.time, QStringLiteral("02:02:02"));
    EXPECT_EQ(out.caption, QStringLiteral("Message to Bob"));
    EXPECT_TRUE(out.own);

    const HistoryViewer::OpenRequest in = viewer.openRequest(0);
    EXPECT_EQ(in.hostName, kBob);
    EXPECT_EQ(in.fromName, QStringLiteral("Bob"));
    EXPECT_EQ(in.caption, QStringLiteral("Message from Bob"));
    EXPECT_FALSE(in.own);
}

TEST_F(HistoryViewerTest, RecordThatDoesNotDecipherIsListedEmptyAndCanBeDeleted)
{
    writeFile(bobFile(),
              QByteArray("lehntcq000") + historyRecord(-1, "AAAAAAAAAAAAAAAAAAAAAA==", enc("Bob"), at(0))
                  + historyRecord(-1, enc("fine"), enc("Bob"), at(1)));
    ASSERT_TRUE(viewer.ReadHistory(kBob, HistoryViewer::Both));
    EXPECT_EQ(messages(), (QStringList{QString(), QStringLiteral("fine")}));
    ASSERT_EQ(viewer.deleteRows({0}), kDeleted);
    ASSERT_TRUE(viewer.ReadHistory(kBob, HistoryViewer::Both));
    EXPECT_EQ(messages(), QStringList{QStringLiteral("fine")});
}

// Answers the window's questions and records its notices.
class FakePrompts : public HistoryPrompts
{
public:
    bool askYesNo(QWidget *, const QString &title, const QString &) override
    {
        asked.append(title);
        return answer;
    }
    QString exportFileName(QWidget *, const QString &suggestion) override
    {
        suggestions.append(suggestion);
        return exportPath;
    }
    void showError(QWidget *, const QString &text) override { errors.append(text); }

    bool answer = true;
    QString exportPath;
    QStringList suggestions;
    QStringList asked;
    QStringList errors;
};

class HistoryWindowTest : public HistoryViewerTest
{
protected:
    std::unique_ptr<frmHistory> open()
    {
        auto window = std::make_unique<frmHistory>(file, host, &prompts);
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->ReadHistory(kBob, 0);
        return window;
    }

    static QString status(const frmHistory &w) { return w.Status->findChild<QLabel *>()->text(); }
    static void pressDelete(frmHistory &w)
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QCoreApplication::sendEvent(w.LVHistory, &press);
    }
    static void selectRows(frmHistory &w, const QList<int> &rows)
    {
        w.LVHistory->clearSelection();
        for (int row : rows)
            w.LVHistory->selectionModel()->select(w.LVHistory->model()->index(row, 0),
                                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // The window shown and in front, as the user has it.
    std::unique_ptr<frmHistory> openInFront()
    {
        auto window = open();
        window->show();
        window->activateWindow();
        QCoreApplication::processEvents();
        EXPECT_TRUE(window->isActiveWindow());
        return window;
    }

    FakePrompts prompts;
};

TEST_F(HistoryWindowTest, ShowsTheListAndFollowsTheFilter)
{
    writeEntries(true);
    auto w = open();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("History [Bob]"));
    EXPECT_EQ(status(*w), QStringLiteral("4 items in History"));
    QAbstractItemModel *model = w->LVHistory->model();
    ASSERT_EQ(model->rowCount(), 4);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Date/Time"));
    EXPECT_EQ(model->index(1, 2).data().toString(), host.values.MyName);
    EXPECT_EQ(model->index(0, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(0, 0, 255));
    EXPECT_FALSE(model->index(1, 0).data(Qt::ForegroundRole).isValid());
    EXPECT_EQ(w->LVHistory->selectionModel()->selectedRows().size(), 1);
    EXPECT_TRUE(w->LVHistory->selectionModel()->isRowSelected(0, QModelIndex()));

    w->cmboFilter->setCurrentIndex(2);
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->index(0, 3).data().toString(), "out" + kNbsp + "two");
    EXPECT_EQ(status(*w), QStringLiteral("2 items in History"));
}

TEST_F(HistoryWindowTest, WithoutDeletionRightsNothingDeletes)
{
    writeEntries(true);
    host.values.AllowHistoryDeletion = false;
    auto w = open();
    EXPECT_TRUE(w->cmdDelete->isHidden());
    EXPECT_TRUE(w->cmdDeleteSel->isHidden());
    pressDelete(*w);
    EXPECT_TRUE(prompts.asked.isEmpty());
    EXPECT_EQ(w->LVHistory->model()->rowCount(), 4);
}

TEST_F(HistoryWindowTest, DeleteKeyDeletesTheSelectedRowsAfterAsking)
{
    writeEntries(true);
    auto w = open();
    EXPECT_FALSE(w->cmdDelete->isHidden());
    selectRows(*w, {1, 3});

    prompts.answer = false;
    pressDelete(*w);
    EXPECT_EQ(prompts.asked, QStringList{QStringLiteral("Delete all selected history items?")});
    EXPECT_EQ(w->LVHistory->model()->rowCount(), 4);

    prompts.answer = true;
    pressDelete(*w);
    ASSERT_EQ(w->LVHistory->model()->rowCount(), 2);
    EXPECT_EQ(w->LVHistory->model()->index(1, 3).data().toString(), QStringLiteral("in three \u20AC"));
    EXPECT_EQ(status(*w), QStringLiteral("2 items in History"));
}

// Two windows of one contact, as the contact menu and the message window's History
// button open them: each deletes the rows selected in it, and a window whose selected
// row is gone already deletes nothing, says so and shows the history as it is now.
TEST_F(HistoryWindowTest, TwoWindowsOfOneContactEachDeleteTheirSelectedRows)
{
    writeEntries(true);
    auto first = open();
    auto second = open();
    const auto shown = [](const frmHistory &w) {
        QStringList texts;
        for (int row = 0; row < w.LVHistory->model()->rowCount(); ++row)
            texts << w.LVHistory->model()->index(row, HistoryListModel::MessageColumn).data().toString();
        return texts;
    };

    selectRows(*first, {1}); // "out two"
    pressDelete(*first);
    selectRows(*second, {2}); // "in three", read before the other deletion
    pressDelete(*second);
    EXPECT_TRUE(prompts.errors.isEmpty());
    EXPECT_EQ(shown(*second), (QStringList{"in one", "out four"}));

    selectRows(*first, {1}); // "in three", gone already
    pressDelete(*first);
    EXPECT_EQ(prompts.errors,
              QStringList{QStringLiteral("This contact's history changed since the list was shown: nothing was "
                                         "deleted. The list now shows the history as it is; select the messages "
                                         "again.")});
    EXPECT_EQ(shown(*first), (QStringList{"in one", "out four"})) << "read again";
    EXPECT_EQ(status(*first), QStringLiteral("2 items in History"));
    ASSERT_TRUE(viewer.ReadHistory(kBob, HistoryViewer::Both));
    EXPECT_EQ(messages(), (QStringList{"in one", "out four"}));
}

TEST_F(HistoryWindowTest, DeleteAllEmptiesTheFileAndTheList)
{
    writeEntries(true);
    auto w = open();
    w->cmdDelete->click();
    EXPECT_EQ(prompts.asked, QStringList{QStringLiteral("Delete all history for this user?")});
    EXPECT_EQ(QFileInfo(bobFile()).size(), 0);
    EXPECT_EQ(w->LVHistory->model()->rowCount(), 0);
    EXPECT_FALSE(w->cmdExport->isEnabled());
    EXPECT_EQ(status(*w), QStringLiteral("0 items in History"));
}

// The export writes each message as the list shows it: emoticons as one types them,
// not as the program stores them.
TEST_F(HistoryWindowTest, ExportWritesTheSelectedRowsOrReportsTheFailure)
{
    writeEntries(true);
    host.plainText = [](const QString &text) {
        return QString(text).replace(QStringLiteral("one"), QStringLiteral(";-)"));
    };
    auto w = open();
    ASSERT_EQ(w->LVHistory->model()->index(0, HistoryListModel::MessageColumn).data().toString(),
              QStringLiteral("in ;-)"));
    selectRows(*w, {3, 0});
    prompts.exportPath = host.path(QStringLiteral("out.txt"));
    w->cmdExport->click();
    EXPECT_TRUE(prompts.errors.isEmpty());
    EXPECT_EQ(readFile(prompts.exportPath),
              QByteArray("2024/01/01 01:01:01\tincoming\tin ;-)\n"
                         "2024/01/01 04:04:04\toutgoing\tout four\n"));
    EXPECT_EQ(prompts.suggestions, QStringList{w->viewer().exportPathSuggestion()});

    prompts.exportPath = host.path(QStringLiteral("missing/out.txt"));
    w->cmdExport->click();
    EXPECT_EQ(prompts.errors, QStringList{QStringLiteral("Error opening file to write to")});

    prompts.exportPath.clear(); // cancelled
    w->cmdExport->click();
    EXPECT_EQ(prompts.errors.size(), 1);
}

TEST_F(HistoryWindowTest, DoubleClickAsksForTheRowInAMessageWindow)
{
    writeEntries(true);
    auto w = open();
    QList<HistoryViewer::OpenRequest> requests;
    QObject::connect(w.get(), &frmHistory::openHistoryRecord,
                     [&](const HistoryViewer::OpenRequest &r) { requests.append(r); });
    const QModelIndex row = w->LVHistory->model()->index(1, 0);
    w->LVHistory->setCurrentIndex(row);
    w->LVHistory_DblClick();
    ASSERT_EQ(requests.size(), 1);
    const HistoryViewer::OpenRequest &request = requests[0];
    EXPECT_EQ(request.text, QStringLiteral("out\r\ntwo"));
    EXPECT_EQ(request.time, QStringLiteral("02:02:02"));
    EXPECT_EQ(request.date, QStringLiteral("2024/01/01"));

    // Nothing selected: nothing opens.
    w->LVHistory->clearSelection();
    w->LVHistory_DblClick();
    EXPECT_EQ(requests.size(), 1);
}

// A key as the keyboard gives it: Enter is the keypad's.
void press(QWidget *widget, Qt::Key key)
{
    QTest::keyClick(widget, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
}

// With the filter list open, the keys are the list's: Escape closes the list alone, and
// Return or Enter chooses the entry the user moved to; the window stays open.
TEST_F(HistoryWindowTest, KeysGoToTheOpenFilterListFirst)
{
    writeEntries(true);
    const struct {
        const char *name;
        int downs; // entries the user moves down in the open list
        Qt::Key key;
        int filter;
        int rows;
    } cases[] = {
        {"Escape", 1, Qt::Key_Escape, HistoryViewer::Both, 4},
        {"Return on Incoming", 1, Qt::Key_Return, HistoryViewer::IncomingOnly, 2},
        {"Enter on Outgoing", 2, Qt::Key_Enter, HistoryViewer::OutgoingOnly, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto w = openInFront();
        w->cmboFilter->setFocus();
        w->cmboFilter->showPopup();
        QAbstractItemView *list = w->cmboFilter->view();
        ASSERT_TRUE(list->isVisible());
        for (int i = 0; i < c.downs; ++i)
            QTest::keyClick(list, Qt::Key_Down);
        press(list, c.key);
        EXPECT_FALSE(list->isVisible()) << "the list closes";
        EXPECT_TRUE(w->isVisible()) << "the window stays open";
        EXPECT_EQ(w->cmboFilter->currentIndex(), c.filter);
        EXPECT_EQ(w->LVHistory->model()->rowCount(), c.rows);
        EXPECT_TRUE(prompts.asked.isEmpty());

        // The next Escape, with the list closed, is the window's again.
        QTest::keyClick(w->cmboFilter, Qt::Key_Escape);
        EXPECT_FALSE(w->isVisible());
    }
}

QWidget *filterBox(frmHistory &w)
{
    return w.cmboFilter;
}
QWidget *rows(frmHistory &w)
{
    return w.LVHistory;
}
QWidget *closeButton(frmHistory &w)
{
    return w.cmdClose;
}
QWidget *deleteAllButton(frmHistory &w)
{
    return w.cmdDelete;
}

// With no list open, Close is the default and the cancel button: Return, Enter and
// Escape close the window from the filter box and from the rows (the rows take no
// Return: a row opens on a double click). A button with the focus takes Return itself.
TEST_F(HistoryWindowTest, ReturnAndEscapeCloseTheWindowUnlessAButtonHasTheFocus)
{
    writeEntries(true);
    const struct {
        const char *name;
        QWidget *(*control)(frmHistory &);
        Qt::Key key;
        bool closes;
        const char *asked; // the question the key brought, if any
    } cases[] = {
        {"Return in the filter box", filterBox, Qt::Key_Return, true, nullptr},
        {"Escape in the filter box", filterBox, Qt::Key_Escape, true, nullptr},
        {"Return on the rows", rows, Qt::Key_Return, true, nullptr},
        {"Enter on the rows", rows, Qt::Key_Enter, true, nullptr},
        {"Escape on the rows", rows, Qt::Key_Escape, true, nullptr},
        {"Return on Close", closeButton, Qt::Key_Return, true, nullptr},
        {"Escape on Delete All", deleteAllButton, Qt::Key_Escape, true, nullptr},
        {"Return on Delete All", deleteAllButton, Qt::Key_Return, false, "Delete all history for this user?"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        prompts.answer = false;
        prompts.asked.clear();
        auto w = openInFront();
        QList<HistoryViewer::OpenRequest> opened;
        QObject::connect(w.get(), &frmHistory::openHistoryRecord,
                         [&](const HistoryViewer::OpenRequest &r) { opened.append(r); });
        QWidget *control = c.control(*w);
        control->setFocus();
        press(control, c.key);
        EXPECT_EQ(w->isVisible(), !c.closes);
        EXPECT_EQ(prompts.asked, c.asked ? QStringList{QString::fromUtf8(c.asked)} : QStringList());
        EXPECT_TRUE(opened.isEmpty());
        EXPECT_EQ(w->LVHistory->model()->rowCount(), 4);
    }
}

TEST_F(HistoryWindowTest, LayoutKeepsTheListAboveTheButtons)
{
    writeEntries(true);
    auto w = open();
    w->show();
    w->resize(700, 500);
    EXPECT_LT(w->LVHistory->geometry().bottom(), w->cmdClose->geometry().top());
    EXPECT_LT(w->cmdClose->geometry().bottom(), w->Status->geometry().top());
    EXPECT_LE(w->cmdClose->geometry().right(), w->width());
    EXPECT_LT(w->cmdDeleteSel->geometry().right(), w->cmdClose->geometry().left());
    EXPECT_LT(w->cmdExport->geometry().right(), w->cmdDelete->geometry().left());
}

// The first three columns are as wide as their texts need in the desktop's font (at
// least as designed); the message column shows what the host makes of the stored text
// (emoticons as typed codes), while opening a row keeps the stored text, which the
// message window draws with its pictures.
TEST_F(HistoryWindowTest, ColumnsFitTheirTextsAndMessagesShowAsPlainText)
{
    writeEntries(true);
    host.values.MyName = QStringLiteral("Maximilian Worthington-Smythe");
    host.plainText = [](const QString &text) {
        return QString(text).replace(QStringLiteral("one"), QStringLiteral(":-)"));
    };
    auto w = open();
    w->show();
    w->resize(700, 400);
    QAbstractItemModel *rows = w->LVHistory->model();
    const QFontMetrics metrics(w->LVHistory->font());
    for (int column = 0; column < HistoryListModel::MessageColumn; ++column) {
        const int width = w->LVHistory->columnWidth(column);
        EXPECT_GE(width, w->LVHistory->header()->sectionSizeHint(column)) << "heading of column " << column;
        for (int row = 0; row < rows->rowCount(); ++row) {
            const QString text = rows->index(row, column).data().toString();
            EXPECT_LT(metrics.horizontalAdvance(text), width) << text.toStdString();
        }
    }
    EXPECT_GT(w->LVHistory->columnWidth(HistoryListModel::MessageColumn), 0);

    QAbstractItemModel *model = w->LVHistory->model();
    EXPECT_EQ(model->index(0, HistoryListModel::MessageColumn).data().toString(), QStringLiteral("in :-)"));
    const HistoryViewer::OpenRequest request = [&] {
        HistoryViewer own(file, host);
        own.ReadHistory(kBob, 0);
        return own.openRequest(0);
    }();
    EXPECT_EQ(request.text, QStringLiteral("in one")) << "a row opens with its stored text";
}

} // namespace
