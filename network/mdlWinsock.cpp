/*
 * Splits datagram text into fields one call at a time, builds command plus joined fields, parses
 * whole-number fields and extracts the value of an update-channel frame.
 */
#include "mdlWinsock.h"

#include "PeerProtocol.h"

#include <string_view>
#include <utility>

namespace mdlWinsock {

QString GetNextToken(QString &source, QStringView separator)
{
    Q_ASSERT(!separator.isEmpty());
    const qsizetype at = source.indexOf(separator);
    // With "|": "a|b" returns "a" and leaves "b"; the next call returns "b" and leaves ""; after
    // that "" again.
    if (at < 0)
        return std::exchange(source, QString());
    const QString token = source.left(at);
    source.remove(0, at + separator.size());
    return token;
}

QByteArrayView GetNextToken(QByteArrayView &source, QByteArrayView separator)
{
    Q_ASSERT(!separator.isEmpty());
    // The standard search skips to each candidate's first byte: a field of Base64 (a
    // file chunk, thousands of bytes) is passed over at the speed of a memory scan.
    const std::size_t found = std::string_view(source.data(), std::size_t(source.size()))
                                  .find(std::string_view(separator.data(), std::size_t(separator.size())));
    const qsizetype at = found == std::string_view::npos ? -1 : qsizetype(found);
    if (at < 0)
        return std::exchange(source, QByteArrayView());
    // The token is a view into the same buffer as source, so it is valid only while that buffer
    // lives.
    const QByteArrayView token = source.first(at);
    source = source.sliced(at + separator.size());
    return token;
}

QString BuildDatagram(QLatin1String command, const QStringList &fields)
{
    return command + fields.join(PeerProtocol::kFieldSeparator);
}

std::optional<qint32> ReadWholeNumber(QStringView field)
{
    bool ok = false;
    // " 12 " gives 12; "12x" and "3000000000" fail toInt, so they give nullopt.
    const qint32 value = field.trimmed().toInt(&ok);
    return ok ? std::optional<qint32>(value) : std::nullopt;
}

QByteArray GetFrameValue(QByteArrayView tag, const QByteArray &data)
{
    // Tag "VER" with data "%BEGIN%VER1.2%END%": valueStart is 7+3=10, "%END%" is found at 13, so
    // mid(10, 3) gives "1.2".
    const qsizetype valueStart = kFrameBegin.size() + tag.size();
    if (!data.startsWith(kFrameBegin) || !QByteArrayView(data).sliced(kFrameBegin.size()).startsWith(tag))
        return {};
    const qsizetype end = data.indexOf(kFrameEnd, valueStart);
    return end < 0 ? QByteArray() : data.mid(valueStart, end - valueStart);
}

} // namespace mdlWinsock
