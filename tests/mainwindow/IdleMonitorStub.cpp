// A desktop's idle monitor for the tests of the idle-time helper: on the session bus of
// its environment it takes the name and the object of the compositor's idle monitor and
// answers GetIdletime with the milliseconds given as its argument. It writes "ready" on
// its standard output once the name is its own, and runs until it is ended.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QObject>

#include <cstdio>

namespace {

class IdleMonitor : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Mutter.IdleMonitor")
public:
    explicit IdleMonitor(quint64 idleMilliseconds)
        : m_idleMilliseconds(idleMilliseconds)
    {
    }

public slots:
    quint64 GetIdletime() const { return m_idleMilliseconds; }

private:
    quint64 m_idleMilliseconds;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    bool ok = false;
    const quint64 idleMilliseconds = application.arguments().value(1).toULongLong(&ok);
    if (!ok)
        return 2;
    IdleMonitor monitor(idleMilliseconds);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"), &monitor,
                            QDBusConnection::ExportAllSlots)
        || !bus.registerService(QStringLiteral("org.gnome.Mutter.IdleMonitor")))
        return 1;
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    return QCoreApplication::exec();
}

#include "IdleMonitorStub.moc"
