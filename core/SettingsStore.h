#pragma once

#include "IniFile.h"

#include <QString>
#include <QtGlobal>

#include <optional>

// The sections of the settings file.
namespace SettingsSection {
inline constexpr QLatin1String Me("Me");                   // preferences and remembered values
inline constexpr QLatin1String Settings("Settings");       // window positions and sizes
inline constexpr QLatin1String Connections("Connections"); // broadcast addresses
} // namespace SettingsSection

// The program's preferences and window positions: named text values in sections ("Me",
// "Settings", "Connections"), kept in $XDG_CONFIG_HOME/Orvane/Varlo.ini. Section and
// key names are compared without regard to letter case.
//
// Values are typed by the key that holds them:
//   Boolean  "True" / "False"; read back from those in any letter case or from a number
//            (0 is False, any other number True)
//   Integer  16-bit, Long 32-bit: decimal text; a fraction rounds to the nearest whole
//            number, a half to the even neighbour
//   Single   window positions and sizes in twips: decimal text of a float
//   String   as it is
// A stored text that does not convert to its key's type (hand-edited: "yes" for a
// Boolean, 70000 for an Integer) reads as that key's default.
//
// Reads and writes work on the loaded content; save() writes the file in one step.
class SettingsStore
{
public:
    explicit SettingsStore(const QString &filePath = defaultFilePath());

    static QString defaultFilePath();
    const QString &filePath() const { return m_file.filePath(); }

    // Re-reads the file: false when it exists but cannot be read (all values then read
    // as their defaults).
    bool load();
    // Writes every section atomically; false when the file was not written.
    bool save() const;
    // Deletes everything the program stores here, the file included.
    bool removeAll();

    bool contains(const QString &section, const QString &key) const;
    QStringList keys(const QString &section) const;
    QString value(const QString &section, const QString &key, const QString &defaultValue = {}) const;
    void setValue(const QString &section, const QString &key, const QString &value);
    void remove(const QString &section, const QString &key);

    bool readBoolean(const QString &section, const QString &key, bool defaultValue) const;
    qint16 readInteger(const QString &section, const QString &key, qint16 defaultValue) const;
    qint32 readLong(const QString &section, const QString &key, qint32 defaultValue) const;
    float readSingle(const QString &section, const QString &key, float defaultValue) const;

    void writeBoolean(const QString &section, const QString &key, bool value);
    void writeInteger(const QString &section, const QString &key, qint16 value);
    void writeLong(const QString &section, const QString &key, qint32 value);
    void writeSingle(const QString &section, const QString &key, float value);

    // The conversions themselves; nullopt when the text does not convert.
    static std::optional<bool> toBoolean(const QString &text);
    static std::optional<qint16> toInteger(const QString &text);
    static std::optional<qint32> toLong(const QString &text);
    static std::optional<float> toSingle(const QString &text);
    static QString fromBoolean(bool value);
    static QString fromSingle(float value);

private:
    // The stored text converted, or the default when it is missing or does not convert.
    template <typename T>
    T readTyped(const QString &section, const QString &key, T defaultValue,
                std::optional<T> (*convert)(const QString &)) const
    {
        const std::optional<QString> text = m_file.value(section, key);
        return text ? convert(*text).value_or(defaultValue) : defaultValue;
    }

    IniFile m_file;
};
