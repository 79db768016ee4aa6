#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM and SIGINT into a signal on the event loop. The handler only writes
// one byte into a pipe; the program's orderly shut-down runs from the loop when the
// byte is read. One instance per process.
class ShutdownSignals : public QObject
{
    Q_OBJECT
public:
    explicit ShutdownSignals(QObject *parent = nullptr);
    ~ShutdownSignals() override;

    // Whether the handlers are in place.
    bool isInstalled() const { return m_notifier != nullptr; }

signals:
    // SIGTERM or SIGINT arrived.
    void shutdownRequested();

private:
    void readPipe();

    QSocketNotifier *m_notifier = nullptr;
};
