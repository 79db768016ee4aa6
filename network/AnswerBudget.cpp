#include "AnswerBudget.h"

#include <QDeadlineTimer>

AnswerBudget::AnswerBudget()
    : m_clock([] { return QDeadlineTimer::current().deadline(); })
{
}

bool AnswerBudget::spend(const QString &requester, qint64 bytes)
{
    const qint64 now = m_clock();
    const auto refill = [now](Allowance &allowance) {
        // A minute refills any allowance; the bound keeps the product in range.
        const qint64 elapsed = qBound(qint64(0), now - allowance.refilledAt, qint64(60000));
        allowance.bytes = qMin(kBurstBytes, allowance.bytes + elapsed * kBytesPerSecond / 1000);
        allowance.refilledAt = now;
    };
    auto it = m_allowances.find(requester);
    if (it == m_allowances.end()) {
        // Requesters whose allowance is whole again need no entry of their own.
        if (m_allowances.size() >= kMaxRequesters) {
            m_allowances.removeIf([&](QHash<QString, Allowance>::iterator entry) {
                refill(entry.value());
                return entry.value().bytes == kBurstBytes;
            });
        }
        it = m_allowances.insert(requester, Allowance{kBurstBytes, now});
    }
    refill(it.value());
    if (bytes > it->bytes)
        return false;
    it->bytes -= bytes;
    return true;
}
