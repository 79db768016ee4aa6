#pragma once

#include "HistoryFile.h"

#include <QList>
#include <QString>

class HistoryHost;

// The rules of the history window without its widgets: which rows a contact's history
// file gives under a filter, and the delete, export and open operations on them.
//
// Records are numbered 0, 1, 2, ... in file order over those with both text fields
// filled (the others are not listed), whatever the filter; a row keeps its record's
// number. A message stored over several records (a text longer than one field holds)
// is one row with its whole text. A deletion finds a row's records again by what they
// hold, not by their place, so the file may change under the list (another window of
// the contact, a message logged) without another message taking the row's place.
class HistoryViewer
{
public:
    enum Filter { Both = 0, IncomingOnly = 1, OutgoingOnly = 2 };
    enum class ExportResult { Written, OpenFailed, WriteFailed };
    using DeleteResult = HistoryFile::Deletion;

    struct Row {
        QString DateTime; // "yyyy/MM/dd hh:mm:ss"
        bool incoming = false;
        QString User;         // the contact's name (received) or the own name (sent)
        QString Message;      // line breaks shown as no-break spaces
        int recordNumber = 0; // of its first record
        int recordIndex = 0;  // position of its first record among all of the file read last
        QString typeText() const;
    };

    // What a read-only message window shows for one row.
    struct OpenRequest {
        QString text;     // the message with its line breaks back
        QString hostName; // sender's address: the own one for a sent message
        QString fromName;
        QString time; // the time part of the row's date and time
        QString date; // the date part
        QString caption;
        bool own = false; // the user sent it
    };

    HistoryViewer(HistoryFile &file, const HistoryHost &host);

    // Lists the contact's history under the filter. An empty address lists nothing;
    // a contact without history gets an empty file. False when the file could not be
    // read (the list is then empty).
    bool ReadHistory(const QString &address, int filter);

    const QList<Row> &rows() const { return m_rows; }
    QString address() const { return m_address; }
    int filter() const { return m_filter; }
    QString caption() const;
    QString statusText() const;

    // Empties the contact's history file and the list.
    bool deleteAll();
    // Removes the messages of the given rows from the file, exactly those; the list shows
    // them until the next ReadHistory. Changed, and nothing removed, when one of them is
    // no longer in the file (deleted in another window of the contact since the list
    // was read): the list is then to be read again.
    DeleteResult deleteRows(const QList<int> &rowIndexes);
    // One line per given row, in list order: date and time, TAB, type, TAB, message as
    // the list shows it (the host's PlainMessageText), ended by a line feed; in UTF-8
    // without a byte-order mark, as Linux text files are.
    QByteArray exportText(const QList<int> &rowIndexes) const;
    ExportResult exportRows(const QString &path, const QList<int> &rowIndexes) const;
    // Where the export dialog suggests to write: "History [" name "].txt" (the
    // characters a file name cannot hold replaced by "_"), or "History.txt" without a
    // name, in the Documents folder, or the home folder when there is none.
    QString exportPathSuggestion() const;
    OpenRequest openRequest(int rowIndex) const;

private:
    QString historyPath() const;
    // The name stored with the record of a row (deciphered when the file was).
    QString storedName(const Row &row) const;

    HistoryFile &m_file;
    const HistoryHost &m_host;
    QString m_address;
    QString m_contactName;
    int m_filter = Both;
    QList<Row> m_rows;
    // The file as read last; sent rows show the own name, so the contact's name is
    // deciphered from here only when asked for.
    HistoryFile::Contents m_contents;
};
