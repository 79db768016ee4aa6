#pragma once

#include <QHash>
#include <QString>

#include <functional>
#include <limits>
#include <set>
#include <utility>

// A room that senders share, in bytes and in messages: what each of them holds there,
// what all hold together, and within that the part the senders the user has not acted
// on (see KnownSenders) may hold together; the rest stays for the user's own contacts.
// Any number of addresses can send, so the room says who gives way when it is full, by
// one rule for every room that uses it: the sender holding the most gives way, whether
// the user acted on it or not, once it holds more than a few messages' worth and, after
// freeing what it frees at once, still at least what the sender asking for room may
// hold then (with its message and the rest of what was freed), so that sender never
// pushes it out in turn. Where one message leaves at a time, the sender holding more
// than the newcomer would hold with its message gives way; where a quarter of a holding
// leaves at once, one holding about twice that. Where the part of the senders new to
// the user is what is full, the one holding the most of them gives way to a sender new
// to the user, so their part is never exceeded. A flood from a few addresses thus makes
// room for a sender of few messages, while a flood from many addresses, each holding
// little, pushes out nobody: a sender holding no more than kFewPart of its room never
// gives way.
//
// Whether the user acted on a sender (its standing) is asked when the sender first holds
// something here, when it asks for room, and of each one before it is chosen to give way
// to a sender new to the user: a standing that changed while the program runs counts
// when the room chooses. standingChanged tells the room of a change as it happens.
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
    // A room that only its part for senders new to the user bounds.
    static constexpr Size kUnbounded{std::numeric_limits<qint64>::max() / 4, std::numeric_limits<qint64>::max() / 4};

    // What is full for a sender asking for room.
    enum class Full { None, NewSenders, All };

    // A sender giving way frees at once at least the part 1/freedAtOnce of what it
    // holds; 0: what the newcomer needs, a message at a time.
    SharedRoom(Size limit, Size newSendersLimit, int freedAtOnce = 0);

    // Whether the user acted on a sender; without it every sender is new to the user.
    void setActedOn(std::function<bool(const QString &)> actedOn) { m_actedOn = std::move(actedOn); }

    void add(const QString &sender, Size size);
    void remove(const QString &sender, Size size);
    // Every holding goes.
    void clear();
    // The user acted on the sender, or no longer: what it holds counts by its standing now.
    void standingChanged(const QString &sender);

    Size takenByNewSenders() const { return m_takenByNew; }
    Size of(const QString &sender) const { return m_held.value(sender).size; }
    // Whether the sender's holding counts in the part of senders new to the user: by the
    // standing it had when last asked, or now for a sender that holds nothing.
    bool isNew(const QString &sender) const;
    // What is full for sender to take more without anyone giving way.
    Full fullFor(const QString &sender, Size more) const;
    bool fits(const QString &sender, Size more) const { return fullFor(sender, more) == Full::None; }

    // The sender that gives way so that sender may take size more: where the part of
    // senders new to the user is full for it, the one of them holding the most; else,
    // where the room of all is full, the one holding the most of all; passing over
    // sender itself and those passOver names. It gives way by the rule above; "" when it
    // does not, or when nothing is full. Called again after each part given way, until
    // the sender fits or nobody gives way.
    QString givingWay(const QString &sender, Size size, const std::function<bool(const QString &)> &passOver = {});

private:
    struct Holding {
        Size size;
        bool isNew = true;
    };
    using Ranking = std::set<std::pair<qint64, QString>>; // (share, sender), the largest last

    bool isNewNow(const QString &sender) const { return !m_actedOn || !m_actedOn(sender); }
    // The part of a limit a holding takes, the larger of its bytes and its messages, in
    // millionths.
    static qint64 share(Size size, Size limit);
    static bool fitsIn(Size taken, Size more, Size limit);
    // The holding leaves the counts and rankings, or comes into them.
    void unfile(const QString &sender, const Holding &holding);
    void file(const QString &sender, const Holding &holding);
    // The sender of ranking holding the most, passing over sender and those passOver
    // names, and *held its share; "" when there is none.
    QString largest(const Ranking &ranking, const QString &sender, const std::function<bool(const QString &)> &passOver,
                    qint64 *held) const;
    // Whether a sender holding share held of a room gives way to a newcomer that would
    // hold share after of it with its message of share need.
    bool givesWay(qint64 held, qint64 after, qint64 need) const;

    Size m_limit;
    Size m_newLimit;
    int m_freedAtOnce;
    Size m_taken;
    Size m_takenByNew;
    QHash<QString, Holding> m_held;
    Ranking m_byShare;    // every sender, by its share of the room
    Ranking m_newByShare; // the senders new to the user, by their share of their part
    std::function<bool(const QString &)> m_actedOn;
};
