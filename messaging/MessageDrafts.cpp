/*
 * Keeps unsent drafts in a map keyed by window kind and a normalised recipient list. The map is
 * filled from the file that m_pathOf names, on the first draftFor or keep, and the whole file is
 * written again after each change. load runs once per object. A file that cannot be read clears
 * m_path, so save returns false and the drafts live only in memory. read and written turn the map
 * into the file's bytes and back.
 */
#include "MessageDrafts.h"

#include "DamagedFile.h"
#include "LogCategories.h"
#include "MessageFiles.h"
#include "ProgramFolders.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace {

const QLatin1String kDraftsKey("drafts");
const QLatin1String kWindowKey("window");
const QLatin1String kToKey("to");
const QLatin1String kTextKey("text");
const QLatin1String kModeKey("mode");
const QLatin1String kMessageWindow("message");
const QLatin1String kAnnouncementWindow("announcement");
const QLatin1String kQuestionMode("question");

bool isBlank(const QString &text)
{
    return text.trimmed().isEmpty();
}

// One draft of the file; false for anything the program does not write.
bool readDraft(const QJsonValue &value, MessageDrafts::Window *window, QString *to, MessageDrafts::Draft *draft)
{
    const QJsonObject entry = value.toObject();
    const QJsonValue kind = entry.value(kWindowKey);
    if (!entry.value(kToKey).isString() || !entry.value(kTextKey).isString())
        return false;
    if (kind == kMessageWindow)
        *window = MessageDrafts::Window::Message;
    else if (kind == kAnnouncementWindow)
        *window = MessageDrafts::Window::Announcement;
    else
        return false;
    *to = entry.value(kToKey).toString();
    draft->text = entry.value(kTextKey).toString();
    draft->question = entry.value(kModeKey) == kQuestionMode;
    return true;
}

} // namespace

MessageDrafts::MessageDrafts(std::function<QString()> path)
    : m_pathOf(std::move(path))
{
}

// Example: "b,a,,b" splits, skipping the empty part, into [b,a,b], sorts to [a,b,b] and becomes
// "a,b". Blanks around an address are kept, so "a, b" gives a different key than "a,b".
MessageDrafts::Key MessageDrafts::keyOf(Window window, const QString &recipients)
{
    QStringList addresses = recipients.split(u',', Qt::SkipEmptyParts);
    addresses.sort();
    addresses.removeDuplicates();
    return {window, addresses.join(u',')};
}

MessageDrafts::Draft MessageDrafts::draftFor(Window window, const QString &recipients)
{
    load();
    return m_drafts.value(keyOf(window, recipients));
}

// Only a real change reaches save. No recipients, forgetting a draft that was never held, and
// keeping the same text and mode all report success without writing. When save fails, the map
// still holds the change.
bool MessageDrafts::keep(Window window, const QString &recipients, const Draft &draft)
{
    load();
    const Key key = keyOf(window, recipients);
    if (key.second.isEmpty())
        return true;
    if (isBlank(draft.text)) {
        if (m_drafts.remove(key) == 0)
            return true;
    } else {
        const auto kept = m_drafts.constFind(key);
        if (kept != m_drafts.cend() && kept->text == draft.text && kept->question == draft.question)
            return true;
        m_drafts.insert(key, draft);
    }
    if (save())
        return true;
    qCWarning(lcUi).noquote() << "drafts not written to" << m_path;
    return false;
}

void MessageDrafts::load()
{
    if (m_loaded)
        return;
    // Set before reading, so a failed read is not tried again on later calls.
    m_loaded = true;
    m_path = m_pathOf();
    QByteArray bytes;
    bool missing = false;
    if (!MessageFiles::readWholeFile(m_path, &bytes, &missing)) {
        // Never written over while it cannot be read: the drafts of this run stay here.
        m_path.clear();
        qCWarning(lcUi) << "drafts file cannot be read; drafts are kept for this run only";
        return;
    }
    // A missing file keeps m_path, so the first draft that is kept creates the file.
    if (missing || read(bytes))
        return;
    // Kept aside as it is; the drafts start empty.
    const QString aside = DamagedFile::keepAside(m_path, DamagedFile::Keep::Moved);
    qCWarning(lcUi).noquote() << "damaged drafts file" << m_path << "kept aside as" << aside;
    // When keepAside names no copy, the path is cleared too, so save never writes over the damaged
    // file.
    if (aside.isEmpty())
        m_path.clear();
}

bool MessageDrafts::read(const QByteArray &bytes)
{
    m_drafts.clear();
    // Bytes that are not a JSON object give an empty object, so drafts is undefined and the file
    // counts as damaged.
    const QJsonValue drafts = QJsonDocument::fromJson(bytes).object().value(kDraftsKey);
    if (!drafts.isArray())
        return false;
    for (const QJsonValue &value : drafts.toArray()) {
        Window window = Window::Message;
        QString to;
        Draft draft;
        // One malformed entry rejects the whole file, which load then moves aside.
        if (!readDraft(value, &window, &to, &draft)) {
            m_drafts.clear();
            return false;
        }
        const Key key = keyOf(window, to);
        // Entries without recipients or with blank text are skipped, not rejected. A later entry
        // whose key matches an earlier one replaces it.
        if (!key.second.isEmpty() && !isBlank(draft.text))
            m_drafts.insert(key, draft);
    }
    return true;
}

QByteArray MessageDrafts::written() const
{
    QJsonArray drafts;
    for (auto it = m_drafts.cbegin(); it != m_drafts.cend(); ++it) {
        QJsonObject entry;
        const bool announcement = it.key().first == Window::Announcement;
        entry.insert(kWindowKey, announcement ? kAnnouncementWindow : kMessageWindow);
        entry.insert(kToKey, it.key().second);
        // Mode is written only for announcements, as "question" or "announcement".
        if (announcement)
            entry.insert(kModeKey, it->question ? kQuestionMode : kAnnouncementWindow);
        entry.insert(kTextKey, it->text);
        drafts.append(entry);
    }
    QJsonObject document;
    document.insert(kDraftsKey, drafts);
    return QJsonDocument(document).toJson();
}

bool MessageDrafts::save() const
{
    if (m_path.isEmpty())
        return false;
    // With no drafts left, the file is removed instead of holding an empty list.
    if (m_drafts.isEmpty())
        return MessageFiles::removeFile(m_path);
    // The private folder is created first, in case the data folder does not exist yet.
    return createPrivateFolder(QFileInfo(m_path).absolutePath()) && MessageFiles::replaceFile(m_path, written());
}
