#include "SharedRoom.h"

namespace {

constexpr qint64 kWhole = 1000000;

} // namespace

SharedRoom::SharedRoom(Size limit)
    : m_limit(limit)
{
}

qint64 SharedRoom::share(Size size) const
{
    const qint64 ofBytes = m_limit.bytes > 0 ? qint64(double(size.bytes) * kWhole / double(m_limit.bytes)) : 0;
    const qint64 ofMessages = m_limit.messages > 0 ? size.messages * kWhole / m_limit.messages : 0;
    return qMax(ofBytes, ofMessages);
}

void SharedRoom::add(const QString &sender, Size size)
{
    if (size.bytes == 0 && size.messages == 0)
        return;
    Size &held = m_held[sender];
    m_byShare.erase({share(held), sender});
    held.bytes += size.bytes;
    held.messages += size.messages;
    m_byShare.insert({share(held), sender});
    m_taken.bytes += size.bytes;
    m_taken.messages += size.messages;
}

void SharedRoom::remove(const QString &sender, Size size)
{
    const auto found = m_held.find(sender);
    if (found == m_held.end())
        return;
    Size &held = *found;
    m_byShare.erase({share(held), sender});
    size.bytes = qMin(size.bytes, held.bytes);
    size.messages = qMin(size.messages, held.messages);
    held.bytes -= size.bytes;
    held.messages -= size.messages;
    m_taken.bytes -= size.bytes;
    m_taken.messages -= size.messages;
    if (held.bytes == 0 && held.messages == 0)
        m_held.erase(found);
    else
        m_byShare.insert({share(held), sender});
}

bool SharedRoom::fits(Size more) const
{
    return m_taken.bytes + more.bytes <= m_limit.bytes && m_taken.messages + more.messages <= m_limit.messages;
}

bool SharedRoom::holdsFew(Size held) const
{
    return share(held) <= kWhole / kFewPart;
}

QString SharedRoom::givingWay(const QString &sender, Size size,
                              const std::function<bool(const QString &)> &passOver) const
{
    Size after = of(sender);
    after.bytes += size.bytes;
    after.messages += size.messages;
    const qint64 newcomer = share(after);
    for (auto it = m_byShare.crbegin(); it != m_byShare.crend(); ++it) {
        const auto &[held, name] = *it;
        if (name == sender || (passOver && passOver(name)))
            continue;
        // The largest holding left decides: every other one holds no more.
        if (held <= kWhole / kFewPart || held < 2 * newcomer)
            return QString();
        return name;
    }
    return QString();
}
