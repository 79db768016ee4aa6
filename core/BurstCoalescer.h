#pragma once

#include <QTimer>

#include <functional>

// Runs one piece of work for a burst of requests: the first request runs it at once and
// opens an interval; the requests made during the interval run it once more when the
// interval ends, which opens the next one. However fast the requests come (a flood of
// datagrams), the work runs at most about once per interval, and what the last request
// asked for is done at most one interval late.
class BurstCoalescer
{
public:
    BurstCoalescer(int intervalMs, std::function<void()> work);

    // Runs the work now, or marks it due at the end of the running interval.
    void request();
    // Whether a request waits for the end of the interval.
    bool isDue() const { return m_due; }
    // The end of the interval (the timer's handler; tests call it to end it early).
    void intervalEnded();
    const QTimer &timer() const { return m_timer; }

private:
    void run();

    QTimer m_timer;
    std::function<void()> m_work;
    bool m_due = false;
};
