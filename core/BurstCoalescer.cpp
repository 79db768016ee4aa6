#include "BurstCoalescer.h"

BurstCoalescer::BurstCoalescer(int intervalMs, std::function<void()> work)
    : m_work(std::move(work))
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(intervalMs);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { intervalEnded(); });
}

void BurstCoalescer::request()
{
    if (m_timer.isActive()) {
        m_due = true;
        return;
    }
    run();
}

void BurstCoalescer::intervalEnded()
{
    m_timer.stop();
    if (m_due)
        run();
}

void BurstCoalescer::run()
{
    m_due = false;
    // The interval opens before the work runs: a request the work itself makes waits.
    m_timer.start();
    m_work();
}
