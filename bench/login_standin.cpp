// A stand-in for the login manager, for trying sleep and waking on a machine that has
// none: on the bus the environment names as the system bus (DBUS_SYSTEM_BUS_ADDRESS,
// a private dbus-daemon) it takes the login manager's name and object, answers what the
// program asks of it (its session, a delay lock on sleep), and announces the sleep when
// its Suspend is called (PrepareForSleep true) and the waking when Wake is called, a
// method of the stand-in's own (PrepareForSleep false). It writes "ready" on its
// standard output once the name is its own, and runs until it is ended.
//
//   DBUS_SYSTEM_BUS_ADDRESS=unix:path=BUS bench_login_standin
//   dbus-send --bus=unix:path=BUS --print-reply --dest=org.freedesktop.login1
//       /org/freedesktop/login1 org.freedesktop.login1.Manager.Suspend boolean:false
//   (the same with org.freedesktop.login1.Manager.Wake and no argument to wake)

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QObject>

#include <cstdio>
#include <unistd.h>

namespace {

class LoginManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    using QObject::QObject;

public slots:
    QDBusObjectPath GetSession(const QString &)
    {
        return QDBusObjectPath(QStringLiteral("/org/freedesktop/login1/session/self"));
    }
    // The lock is one end of a pipe the stand-in lets go of at once: nothing waits for it.
    QDBusUnixFileDescriptor Inhibit(const QString &, const QString &, const QString &, const QString &)
    {
        int ends[2];
        if (pipe(ends) != 0)
            return {};
        QDBusUnixFileDescriptor lock(ends[0]);
        close(ends[0]);
        close(ends[1]);
        return lock;
    }
    void Suspend(bool)
    {
        std::fputs("sleep\n", stdout);
        std::fflush(stdout);
        emit PrepareForSleep(true);
    }
    void Wake()
    {
        std::fputs("wake\n", stdout);
        std::fflush(stdout);
        emit PrepareForSleep(false);
    }

signals:
    void PrepareForSleep(bool start);
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    LoginManager manager;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/login1"), &manager,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals)
        || !bus.registerService(QStringLiteral("org.freedesktop.login1"))) {
        std::fputs("no bus, or the name is taken\n", stderr);
        return 1;
    }
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    return QCoreApplication::exec();
}

#include "login_standin.moc"
