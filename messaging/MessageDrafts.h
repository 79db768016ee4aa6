#pragma once

#include <QMap>
#include <QString>

#include <functional>
#include <utility>

// What the user typed in a message or announcement window and did not send, kept for
// its recipients until it is sent or cleared: a window closed with text in its box
// (Escape, its close box, the program's exit) leaves the text here, and the next window
// of that kind for the same recipients starts with it. The order of the addresses in a
// recipient list does not matter.
//
// The drafts live in one file of the data folder ("drafts.json", the user's alone),
// written whenever one changes, so they outlast the run. A file that cannot be read as
// written is kept aside ("drafts.json.damaged") and the drafts start empty.
class MessageDrafts
{
public:
    enum class Window { Message, Announcement };
    struct Draft {
        QString text;
        bool question = false; // an announcement window's mode
    };

    static constexpr const char *kFileName = "drafts.json";

    // path gives the drafts file, asked when a draft is first asked for or kept (the
    // data folder is known by then).
    explicit MessageDrafts(std::function<QString()> path);

    Draft draftFor(Window window, const QString &recipients);
    // Keeps the draft for the recipients; a text of blanks only forgets theirs. False
    // when the file could not be written (the draft is still kept for this run).
    bool keep(Window window, const QString &recipients, const Draft &draft);
    bool forget(Window window, const QString &recipients) { return keep(window, recipients, {}); }

    // Takes the drafts a drafts file's bytes hold, in place of those held; false (and no
    // drafts) when the bytes are not such a file as written here.
    bool read(const QByteArray &bytes);
    // The drafts file's bytes for the drafts held.
    QByteArray written() const;

private:
    using Key = std::pair<Window, QString>;
    static Key keyOf(Window window, const QString &recipients);
    void load();
    bool save() const;

    std::function<QString()> m_pathOf;
    QString m_path;
    bool m_loaded = false;
    QMap<Key, Draft> m_drafts;
};
