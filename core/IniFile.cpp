#include "IniFile.h"

#include "ProgramFolders.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>

namespace {

enum class Part { Section, Key, Value };

constexpr QLatin1String kEmptyKeyName("@");

// Keys a section takes in a file before it takes room for all the lines left.
constexpr qsizetype kReserveFrom = 1024;

// The next character of a name from position i on, case-folded on its own (a surrogate
// pair as one character); i moves past it. Names whose characters fold alike are one.
char32_t nextFolded(QStringView name, qsizetype &i)
{
    const char16_t u = name[i++].unicode();
    if (u < 0x80)
        return u >= u'A' && u <= u'Z' ? char32_t(u - u'A' + u'a') : char32_t(u);
    if (QChar::isHighSurrogate(u) && i < name.size() && name[i].isLowSurrogate())
        return QChar::toCaseFolded(QChar::surrogateToUcs4(u, name[i++].unicode()));
    return QChar::toCaseFolded(char32_t(u));
}
bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r';
}

// Only blanks, tabs and carriage returns are cut, so that every other character the
// writer leaves unescaped at either end survives a round trip.
QStringView trimmedBlanks(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

bool needsEscape(QStringView text, qsizetype i, Part part)
{
    const char16_t u = text[i].unicode();
    const bool atEdge = i == 0 || i == text.size() - 1;
    if (u == u'%' || u < 0x20 || u == 0x7F || (atEdge && u == u' '))
        return true;
    return part == Part::Key && (u == u'=' || (i == 0 && (u == u'[' || u == u';' || u == u'#')));
}

// Appends text to out as the file writes it.
void appendEscaped(QString &out, const QString &text, Part part)
{
    if (part == Part::Key) {
        if (text.isEmpty()) {
            out += kEmptyKeyName;
            return;
        }
        if (text == kEmptyKeyName) {
            out += QLatin1String("%40");
            return;
        }
    }
    qsizetype i = 0;
    while (i < text.size() && !needsEscape(text, i, part))
        ++i;
    if (i == text.size()) { // the usual case: nothing to escape
        out += text;
        return;
    }
    out += QStringView(text).first(i);
    for (; i < text.size(); ++i) {
        if (needsEscape(text, i, part))
            out += u'%' + QString::number(text[i].unicode(), 16).rightJustified(2, u'0').toUpper();
        else
            out += text[i];
    }
}

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// A "%" not followed by two hex digits stays as it is, so hand-written text survives.
QString unescaped(QStringView text)
{
    if (!text.contains(u'%'))
        return text.toString();
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'%' && i + 2 < text.size()) {
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += QChar(char16_t(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

} // namespace

IniFile::IniFile(QString filePath)
    : m_filePath(std::move(filePath))
{
}

bool IniFile::load()
{
    clear();
    QFile file(m_filePath);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly))
        return false;
    parse(file.readAll());
    return true;
}

bool IniFile::save() const
{
    if (!createPrivateFolder(QFileInfo(m_filePath).absolutePath()))
        return false;
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray bytes = serialize();
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

void IniFile::parse(const QByteArray &bytes)
{
    clear();
    // One byte order mark at the start is no text; any other U+FEFF is.
    QByteArrayView body(bytes);
    if (body.startsWith("\xEF\xBB\xBF"))
        body = body.sliced(3);
    // Decoded a line at a time, so a large file is never held twice; each line with
    // its line feed, which ends any broken character sequence as a whole decoding would.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    const qsizetype lineCount = body.count('\n') + 1;
    qsizetype lineNumber = 0;
    // The section the key lines go to: made when the first key arrives before any
    // header. Null under a header without a name ("[", "[]"): such a section could
    // never be written back in its place, so the header and its keys are refused.
    Section *current = nullptr;
    bool refused = false;
    for (qsizetype start = 0; start <= body.size(); ++lineNumber) {
        qsizetype end = body.indexOf('\n', start);
        end = end < 0 ? body.size() : end + 1;
        QString text = decoder(body.sliced(start, end - start));
        start = end + (end == body.size() ? 1 : 0);
        if (text.endsWith(u'\n'))
            text.chop(1);
        const QStringView line = trimmedBlanks(text);
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            const qsizetype close = line.lastIndexOf(u']');
            const QString name = unescaped(trimmedBlanks(close > 0 ? line.sliced(1, close - 1) : line.sliced(1)));
            refused = name.isEmpty();
            current = refused ? nullptr : &ensureSection(name);
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0 || refused)
            continue; // not a key line (a hand edit gone wrong), or under a refused header
        const QStringView rawKey = trimmedBlanks(line.first(eq));
        const QString key = rawKey == kEmptyKeyName ? QString() : unescaped(rawKey);
        if (!current)
            current = &ensureSection(QString());
        // A section that grows large takes room for every line still to come at once,
        // instead of growing again and again.
        if (current->keys.size() == kReserveFrom)
            current->reserve(current->keys.size() + lineCount - lineNumber);
        current->set(key, unescaped(trimmedBlanks(line.sliced(eq + 1))));
    }
}

QByteArray IniFile::serialize() const
{
    QString out;
    const auto writeEntries = [&out](const Section &section) {
        for (const Entry &entry : section.entries) {
            if (entry.removed)
                continue;
            appendEscaped(out, entry.key, Part::Key);
            out += u'=';
            appendEscaped(out, entry.value, Part::Value);
            out += u'\n';
        }
    };
    // Keys outside any section can only be written before the first header.
    if (const Section *loose = findSection(QString())) {
        writeEntries(*loose);
        if (!loose->keys.isEmpty())
            out += u'\n';
    }
    for (const Section &section : m_sections) {
        if (section.name.isEmpty())
            continue;
        out += u'[';
        appendEscaped(out, section.name, Part::Section);
        out += QLatin1String("]\n");
        writeEntries(section);
        out += u'\n';
    }
    // The reader takes one U+FEFF at the very start for a byte order mark; a file that
    // starts with a key beginning with that character gets one in front, so the key
    // keeps its own.
    if (out.startsWith(QChar(0xFEFF)))
        out.prepend(QChar(0xFEFF));
    return out.toUtf8();
}

QStringList IniFile::sectionNames() const
{
    QStringList names;
    for (const Section &section : m_sections)
        names += section.name;
    return names;
}

bool IniFile::hasSection(const QString &section) const
{
    return findSection(section) != nullptr;
}

void IniFile::addSection(const QString &section)
{
    ensureSection(section);
}

void IniFile::removeSection(const QString &section)
{
    const auto found = m_sectionIndex.constFind(Name(section));
    if (found == m_sectionIndex.constEnd())
        return;
    m_sections.erase(m_sections.begin() + *found);
    m_sectionIndex.clear();
    for (std::size_t i = 0; i < m_sections.size(); ++i)
        m_sectionIndex.insert(Name(m_sections[i].name), qsizetype(i));
}

QStringList IniFile::keys(const QString &section) const
{
    QStringList names;
    if (const Section *s = findSection(section)) {
        names.reserve(s->keys.size());
        for (const Entry &entry : s->entries) {
            if (!entry.removed)
                names += entry.key;
        }
    }
    return names;
}

bool IniFile::contains(const QString &section, const QString &key) const
{
    return value(section, key).has_value();
}

std::optional<QString> IniFile::value(const QString &section, const QString &key) const
{
    if (const Section *s = findSection(section)) {
        if (const Entry *entry = s->find(key))
            return entry->value;
    }
    return std::nullopt;
}

void IniFile::setValue(const QString &section, const QString &key, const QString &value)
{
    ensureSection(section).set(key, value);
}

void IniFile::remove(const QString &section, const QString &key)
{
    if (Section *s = findSection(section))
        s->remove(key);
}

const IniFile::Section *IniFile::findSection(const QString &name) const
{
    const auto found = m_sectionIndex.constFind(Name(name));
    return found == m_sectionIndex.constEnd() ? nullptr : &m_sections[std::size_t(*found)];
}

IniFile::Section *IniFile::findSection(const QString &name)
{
    const auto found = m_sectionIndex.constFind(Name(name));
    return found == m_sectionIndex.constEnd() ? nullptr : &m_sections[std::size_t(*found)];
}

IniFile::Section &IniFile::ensureSection(const QString &name)
{
    const qsizetype before = m_sectionIndex.size();
    qsizetype &position = m_sectionIndex[Name(name)];
    if (m_sectionIndex.size() == before)
        return m_sections[std::size_t(position)];
    position = qsizetype(m_sections.size());
    m_sections.push_back({name, {}, {}, 0});
    return m_sections.back();
}

const IniFile::Entry *IniFile::Section::find(const QString &key) const
{
    const auto found = keys.constFind(Name(key));
    return found == keys.constEnd() ? nullptr : &entries[std::size_t(*found)];
}

void IniFile::Section::reserve(qsizetype count)
{
    entries.reserve(std::size_t(count));
    keys.reserve(count);
}

void IniFile::Section::set(const QString &key, const QString &value)
{
    const qsizetype before = keys.size();
    qsizetype &position = keys[Name(key)];
    if (keys.size() == before) {
        entries[std::size_t(position)].value = value;
        return;
    }
    position = qsizetype(entries.size());
    entries.push_back({key, value});
}

void IniFile::Section::remove(const QString &key)
{
    const auto found = keys.constFind(Name(key));
    if (found == keys.constEnd())
        return;
    entries[std::size_t(*found)].removed = true;
    keys.erase(found);
    ++removedCount;
    // Removed entries wait in place, so a removal costs no renumbering; once they
    // make up half of the section, the live ones close up in one pass.
    if (removedCount * 2 < qsizetype(entries.size()))
        return;
    std::erase_if(entries, [](const Entry &entry) { return entry.removed; });
    removedCount = 0;
    for (std::size_t i = 0; i < entries.size(); ++i)
        keys[Name(entries[i].key)] = qsizetype(i);
}

IniFile::Name::Name(const QString &name)
    : text(name),
      foldedHash(14695981039346656037ULL)
{
    // FNV-1a over the folded characters; QHash mixes in its seed on top.
    for (qsizetype i = 0; i < name.size();)
        foldedHash = (foldedHash ^ nextFolded(name, i)) * 1099511628211ULL;
}

bool IniFile::Name::sameFolded(const QString &a, const QString &b)
{
    if (a == b)
        return true;
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (nextFolded(a, i) != nextFolded(b, j))
            return false;
    }
    return i == a.size() && j == b.size();
}
