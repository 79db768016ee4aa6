#include "PackedRecords.h"

#include "Windows1252.h"

namespace PackedRecords {

std::optional<QByteArray> findRecord(const QByteArray &buffer, QStringView name)
{
    constexpr char separator = '?';
    constexpr char terminator = '\0';
    const qsizetype end = buffer.size();
    qsizetype pos = 0;
    while (pos < end - 1) {
        const qsizetype nameEnd = buffer.indexOf(separator, pos);
        if (nameEnd < 0)
            return std::nullopt;
        const qsizetype sizeEnd = buffer.indexOf(separator, nameEnd + 1);
        if (sizeEnd < 0)
            return std::nullopt;
        const QByteArrayView sizeText = QByteArrayView(buffer).sliced(nameEnd + 1, sizeEnd - nameEnd - 1);
        if (sizeText.isEmpty() || sizeText.size() > 18)
            return std::nullopt;
        qint64 size = 0;
        for (const char c : sizeText) {
            if (c < '0' || c > '9')
                return std::nullopt;
            size = size * 10 + (c - '0');
        }
        const qsizetype dataStart = sizeEnd + 1;
        if (size > end - dataStart)
            return std::nullopt;
        const qsizetype dataEnd = dataStart + size;
        if (dataEnd < end && buffer.at(dataEnd) != terminator)
            return std::nullopt;
        if (Windows1252::toUnicode(QByteArrayView(buffer).sliced(pos, nameEnd - pos)) == name)
            return buffer.mid(dataStart, size);
        pos = dataEnd + 1;
    }
    return std::nullopt;
}

} // namespace PackedRecords
