/*
 * Wraps an IniFile and gives each stored text a type. A read looks up the text and converts it by
 * the key's type, falling back to the caller's default when the key is missing or the text does
 * not convert. A write turns the typed value into text that the matching read converts back. Reads
 * and writes change only the loaded content; save() writes the file, and removeAll() empties the
 * content and deletes the file.
 */
#include "SettingsStore.h"

#include "ProgramFolders.h"

#include <QFile>
#include <QLocale>
#include <QStandardPaths>

#include <charconv>
#include <cmath>
#include <limits>

namespace {

// Parsed with the C locale, so "1234.5" reads the same whatever the system's decimal separator is;
// surrounding blanks are ignored, and infinities and NaN are refused.
std::optional<double> toNumber(const QString &text)
{
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Rounds to the nearest whole number, halves to the even one, and checks the range.
template <typename Whole>
std::optional<Whole> toWhole(const QString &text)
{
    const std::optional<double> number = toNumber(text);
    if (!number)
        return std::nullopt;
    // Examples: "2.5" gives 2, "3.5" gives 4 and "-0.5" gives 0; a non-number gives nullopt before
    // any rounding.
    const double rounded = std::nearbyint(*number); // the default mode rounds halves to even
    // The range test runs on the rounded value: "32767.4" is accepted as 32767 for a qint16, while
    // "70000" gives nullopt, so readInteger returns its default.
    if (rounded < double(std::numeric_limits<Whole>::min()) || rounded > double(std::numeric_limits<Whole>::max()))
        return std::nullopt;
    return Whole(rounded);
}

} // namespace

SettingsStore::SettingsStore(const QString &filePath)
    : m_file(filePath)
{
}

QString SettingsStore::defaultFilePath()
{
    // Gives <generic config folder>/Orvane/Varlo.ini, with the maker's folder named by kMakerName
    // and the file by kProductName.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/' + kMakerName + u'/'
        + kProductName + QLatin1String(".ini");
}

bool SettingsStore::load()
{
    return m_file.load();
}

bool SettingsStore::save() const
{
    return m_file.save();
}

bool SettingsStore::removeAll()
{
    m_file.clear();
    QFile file(m_file.filePath());
    // A file that is already missing counts as success; false only when an existing file could not
    // be deleted.
    return !file.exists() || file.remove();
}

bool SettingsStore::contains(const QString &section, const QString &key) const
{
    return m_file.contains(section, key);
}

QStringList SettingsStore::keys(const QString &section) const
{
    return m_file.keys(section);
}

QString SettingsStore::value(const QString &section, const QString &key, const QString &defaultValue) const
{
    return m_file.value(section, key).value_or(defaultValue);
}

void SettingsStore::setValue(const QString &section, const QString &key, const QString &value)
{
    m_file.setValue(section, key, value);
}

void SettingsStore::remove(const QString &section, const QString &key)
{
    m_file.remove(section, key);
}

bool SettingsStore::readBoolean(const QString &section, const QString &key, bool defaultValue) const
{
    // The typed reads all go through readTyped, so a missing key and an unconvertible text both
    // give defaultValue.
    return readTyped(section, key, defaultValue, &SettingsStore::toBoolean);
}

qint16 SettingsStore::readInteger(const QString &section, const QString &key, qint16 defaultValue) const
{
    return readTyped(section, key, defaultValue, &SettingsStore::toInteger);
}

qint32 SettingsStore::readLong(const QString &section, const QString &key, qint32 defaultValue) const
{
    return readTyped(section, key, defaultValue, &SettingsStore::toLong);
}

float SettingsStore::readSingle(const QString &section, const QString &key, float defaultValue) const
{
    return readTyped(section, key, defaultValue, &SettingsStore::toSingle);
}

void SettingsStore::writeBoolean(const QString &section, const QString &key, bool value)
{
    setValue(section, key, fromBoolean(value));
}

void SettingsStore::writeInteger(const QString &section, const QString &key, qint16 value)
{
    // Plain decimal text with no separators, which toWhole reads back exactly.
    setValue(section, key, QString::number(value));
}

void SettingsStore::writeLong(const QString &section, const QString &key, qint32 value)
{
    setValue(section, key, QString::number(value));
}

void SettingsStore::writeSingle(const QString &section, const QString &key, float value)
{
    setValue(section, key, fromSingle(value));
}

std::optional<bool> SettingsStore::toBoolean(const QString &text)
{
    const QString word = text.trimmed();
    // Words are matched in any letter case ("TRUE", "false"); any other text must be a number: "1"
    // and "-2.5" give true, "0" and "0.0" give false, and "yes" gives nullopt.
    if (word.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (word.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    const std::optional<double> number = toNumber(word);
    if (!number)
        return std::nullopt;
    return *number != 0;
}

std::optional<qint16> SettingsStore::toInteger(const QString &text)
{
    return toWhole<qint16>(text);
}

std::optional<qint32> SettingsStore::toLong(const QString &text)
{
    return toWhole<qint32>(text);
}

std::optional<float> SettingsStore::toSingle(const QString &text)
{
    bool ok = false;
    // Same rules as toNumber, but parsed at float precision; a text whose value is not finite is
    // refused.
    const float value = QLocale::c().toFloat(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString SettingsStore::fromBoolean(bool value)
{
    // Written with a capital initial; toBoolean reads these back in any letter case.
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

QString SettingsStore::fromSingle(float value)
{
    // The shortest text that reads back as the same float ("1200", "1234.5").
    char buffer[32];
    // to_chars ignores the locale and always writes "." as the decimal point, which the C-locale
    // parse in toSingle expects; 32 characters hold the shortest form of any float.
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}
