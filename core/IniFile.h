#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// A small INI-style store of text values in named sections, the format of the
// settings file and the registry file:
//
//   [Section]
//   Key=Value
//
// Section and key names are compared without regard to letter case; a name keeps the
// spelling it was first stored with, and sections and keys keep their order. A section
// without keys is kept (written as its header alone). The file is UTF-8; lines starting
// with ";" or "#" are comments. In names and values, "%" followed by two hex digits
// stands for that character; the writer uses it for "%", control characters (so a
// value may span lines), blanks at either end and, in key names, "=" and a leading
// "[", ";" or "#". The key name "@" stands for the empty name. A header without a
// name ("[" or "[]") is refused together with the keys under it.
//
// Sections and keys are found through hashed indexes of their case-folded names: reading
// a file, and every look-up, costs the same per key however many keys there are.
class IniFile
{
public:
    explicit IniFile(QString filePath = {});

    const QString &filePath() const { return m_filePath; }

    // Replaces the content with the file's. A missing file gives an empty store and
    // true; a file that exists but cannot be read leaves the store empty and gives false.
    bool load();
    // Writes the whole store at once: a temporary file renamed over the old one, mode
    // 0600, its folder created (mode 0700) when missing. False when nothing was written.
    bool save() const;

    void parse(const QByteArray &bytes);
    QByteArray serialize() const;

    void clear()
    {
        m_sections.clear();
        m_sectionIndex.clear();
    }
    bool isEmpty() const { return m_sections.empty(); }

    QStringList sectionNames() const;
    bool hasSection(const QString &section) const;
    void addSection(const QString &section);
    void removeSection(const QString &section);

    QStringList keys(const QString &section) const;
    bool contains(const QString &section, const QString &key) const;
    std::optional<QString> value(const QString &section, const QString &key) const;
    // Creates the section when missing; a key present in another letter case is updated.
    void setValue(const QString &section, const QString &key, const QString &value);
    void remove(const QString &section, const QString &key);

private:
    // A section or key name as the indexes hold it: hashed and compared by its
    // case-folded form (each character folded on its own), which is never stored.
    struct Name {
        explicit Name(const QString &name);

        QString text;
        size_t foldedHash; // of the folded form, worked out once

        static bool sameFolded(const QString &a, const QString &b);
        friend bool operator==(const Name &a, const Name &b)
        {
            return a.foldedHash == b.foldedHash && sameFolded(a.text, b.text);
        }
        friend size_t qHash(const Name &name, size_t seed) { return qHash(name.foldedHash, seed); }
    };
    struct Entry {
        QString key;
        QString value;
        bool removed = false; // left in place until the section is compacted
    };
    struct Section {
        QString name;
        std::vector<Entry> entries;  // in the order of first writing
        QHash<Name, qsizetype> keys; // the live entries by name
        qsizetype removedCount = 0;

        const Entry *find(const QString &key) const;
        void reserve(qsizetype count);
        void set(const QString &key, const QString &value);
        void remove(const QString &key);
    };

    const Section *findSection(const QString &name) const;
    Section *findSection(const QString &name);
    Section &ensureSection(const QString &name);

    QString m_filePath;
    std::vector<Section> m_sections;
    QHash<Name, qsizetype> m_sectionIndex; // position in m_sections by name
};
