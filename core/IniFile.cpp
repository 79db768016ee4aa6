#include "IniFile.h"

#include "ProgramFolders.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace {

enum class Part { Section, Key, Value };

constexpr QLatin1String kEmptyKeyName("@");

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r';
}

// Only blanks, tabs and carriage returns are cut, so that every other character the
// writer leaves unescaped at either end survives a round trip.
QString trimmedBlanks(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin).toString();
}

QString escaped(const QString &text, Part part)
{
    if (part == Part::Key) {
        if (text.isEmpty())
            return kEmptyKeyName;
        if (text == kEmptyKeyName)
            return QStringLiteral("%40");
    }
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        const bool atEdge = i == 0 || i == text.size() - 1;
        bool escape = u == u'%' || u < 0x20 || u == 0x7F || (atEdge && u == u' ');
        if (part == Part::Key)
            escape = escape || u == u'=' || (i == 0 && (u == u'[' || u == u';' || u == u'#'));
        if (escape)
            out += u'%' + QString::number(u, 16).rightJustified(2, u'0').toUpper();
        else
            out += c;
    }
    return out;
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
QString unescaped(const QString &text)
{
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
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decoder(body);
    QString current;
    // Under a header without a name ("[", "[]"): such a section could never be
    // written back in its place, so the header and its keys are refused.
    bool refused = false;
    for (const QStringView rawLine : QStringView(text).split(u'\n')) {
        const QString line = trimmedBlanks(rawLine);
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            const qsizetype end = line.lastIndexOf(u']');
            const QString name = end > 0 ? line.mid(1, end - 1) : line.mid(1);
            current = unescaped(trimmedBlanks(name));
            refused = current.isEmpty();
            if (!refused)
                ensureSection(current);
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0 || refused)
            continue; // not a key line (a hand edit gone wrong), or under a refused header
        const QString rawKey = trimmedBlanks(QStringView(line).left(eq));
        const QString key = rawKey == kEmptyKeyName ? QString() : unescaped(rawKey);
        setValue(current, key, unescaped(trimmedBlanks(QStringView(line).mid(eq + 1))));
    }
}

QByteArray IniFile::serialize() const
{
    QString out;
    // Keys outside any section can only be written before the first header.
    if (const Section *loose = findSection(QString())) {
        for (const Entry &entry : loose->entries)
            out += escaped(entry.key, Part::Key) + u'=' + escaped(entry.value, Part::Value) + u'\n';
        if (!loose->entries.isEmpty())
            out += u'\n';
    }
    for (const Section &section : m_sections) {
        if (section.name.isEmpty())
            continue;
        out += u'[' + escaped(section.name, Part::Section) + QLatin1String("]\n");
        for (const Entry &entry : section.entries)
            out += escaped(entry.key, Part::Key) + u'=' + escaped(entry.value, Part::Value) + u'\n';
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
    m_sections.removeIf([&](const Section &s) { return sameName(s.name, section); });
}

QStringList IniFile::keys(const QString &section) const
{
    QStringList names;
    if (const Section *s = findSection(section)) {
        for (const Entry &entry : s->entries)
            names += entry.key;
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
        for (const Entry &entry : s->entries) {
            if (sameName(entry.key, key))
                return entry.value;
        }
    }
    return std::nullopt;
}

void IniFile::setValue(const QString &section, const QString &key, const QString &value)
{
    Section &s = ensureSection(section);
    for (Entry &entry : s.entries) {
        if (sameName(entry.key, key)) {
            entry.value = value;
            return;
        }
    }
    s.entries.append({key, value});
}

void IniFile::remove(const QString &section, const QString &key)
{
    if (Section *s = findSection(section))
        s->entries.removeIf([&](const Entry &entry) { return sameName(entry.key, key); });
}

const IniFile::Section *IniFile::findSection(const QString &name) const
{
    for (const Section &section : m_sections) {
        if (sameName(section.name, name))
            return &section;
    }
    return nullptr;
}

IniFile::Section *IniFile::findSection(const QString &name)
{
    return const_cast<Section *>(std::as_const(*this).findSection(name));
}

IniFile::Section &IniFile::ensureSection(const QString &name)
{
    if (Section *s = findSection(name))
        return *s;
    m_sections.append({name, {}});
    return m_sections.last();
}
