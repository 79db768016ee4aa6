#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <memory>

// What colUsers, colGroups and colWinsockMessages share: an ordered
// collection of shared records, each optionally under a text key. Members keep the
// order of addition; positions count from 1; keys are compared without regard to
// letter case and are fixed when a member is added (a later change of the record's
// own name field does not move it). A member without key is reachable by position
// only. "No record" is a null pointer; a missing position or key never throws.
template <typename T>
class RecordCollection
{
public:
    using Pointer = std::shared_ptr<T>;
    using const_iterator = typename QList<Pointer>::const_iterator;

    // The member at a position or under a key; null when there is none.
    Pointer Item(int position) const { return validPosition(position) ? m_items.at(position - 1) : Pointer(); }

    Pointer Item(const QString &key) const { return m_byKey.value(foldKey(key)); }

    int Count() const { return int(m_items.size()); }

    // Removes the member, keeping the order of the others; false when there is no such
    // position or key.
    bool Remove(int position)
    {
        if (!validPosition(position))
            return false;
        const qsizetype index = position - 1;
        if (!m_keys.at(index).isEmpty())
            m_byKey.remove(m_keys.at(index));
        m_items.removeAt(index);
        m_keys.removeAt(index);
        return true;
    }

    bool Remove(const QString &key)
    {
        const QString folded = foldKey(key);
        if (folded.isEmpty() || !m_byKey.contains(folded))
            return false;
        return Remove(int(m_keys.indexOf(folded)) + 1);
    }

    // The members in position order, as a copy that stays valid while the collection
    // changes. begin()/end() walk the collection itself, for walks that change nothing.
    QList<Pointer> NewEnum() const { return m_items; }
    const_iterator begin() const { return m_items.cbegin(); }
    const_iterator end() const { return m_items.cend(); }

protected:
    // Appends the record under the key ("" = no key). Refuses a null record and a key
    // that is already present; returns the record, or null when nothing was added.
    Pointer addMember(const Pointer &record, const QString &key)
    {
        if (!record)
            return {};
        const QString folded = foldKey(key);
        if (!folded.isEmpty()) {
            if (m_byKey.contains(folded))
                return {};
            m_byKey.insert(folded, record);
        }
        m_items.append(record);
        m_keys.append(folded);
        return record;
    }

    // As addMember, for a collection whose members all carry a key: refuses "" too.
    Pointer addKeyed(const Pointer &record, const QString &key)
    {
        return key.isEmpty() ? Pointer() : addMember(record, key);
    }

private:
    static QString foldKey(const QString &key) { return key.toCaseFolded(); }

    bool validPosition(int position) const { return position >= 1 && position <= m_items.size(); }

    QList<Pointer> m_items;
    QList<QString> m_keys; // folded key per position, "" for a member without key
    QHash<QString, Pointer> m_byKey;
};
