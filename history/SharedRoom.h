#pragma once

#include <QHash>
#include <QString>

#include <functional>
#include <set>
#include <utility>

// A room that many senders share, in bytes and in messages: what each of them holds
// there and what all hold together. The senders the user has not acted on share such
// rooms (for their waiting messages, for their history), and any number of addresses
// can send, so the room says who gives way when it is full: the sender holding the
// most, once it holds more than a few messages' worth and at least twice what the
// newcomer would hold with its message. A flood from a few addresses thus makes room
// for a sender of few messages, while a flood from many addresses, each holding
// little, pushes out nobody: a sender holding no more than kFewPart of the room never
// gives way.
class SharedRoom
{
public:
    struct Size {
        qint64 bytes = 0;
        qint64 messages = 0;
    };
    // What a sender holds when it holds few: this part of the room, in bytes or in
    // messages, whichever is more of it.
    static constexpr qint64 kFewPart = 256;

    explicit SharedRoom(Size limit);

    void add(const QString &sender, Size size);
    void remove(const QString &sender, Size size);

    Size limit() const { return m_limit; }
    Size taken() const { return m_taken; }
    Size of(const QString &sender) const { return m_held.value(sender); }
    // Whether more still fits besides what is taken.
    bool fits(Size more) const;
    // Whether a sender holding that holds few.
    bool holdsFew(Size held) const;

    // The sender that gives way so that sender may take size more: the one holding the
    // most (passing over sender itself and those passOver names), when it holds more
    // than few and at least twice what sender would hold then; "" when none does.
    QString givingWay(const QString &sender, Size size,
                      const std::function<bool(const QString &)> &passOver = {}) const;

private:
    // The part of the room a holding takes, the larger of its bytes and its messages,
    // in millionths.
    qint64 share(Size size) const;

    Size m_limit;
    Size m_taken;
    QHash<QString, Size> m_held;
    std::set<std::pair<qint64, QString>> m_byShare; // (share, sender), the largest last
};
