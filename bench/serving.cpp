// The whole program serving a file it offered, as a user meets it: the built program
// runs on its display, a file is offered to a contact from its contact menu (driven
// with xdotool), and that contact, a bare peer that asks for each piece at once and
// checks it, fetches the file. The bound is the same fetch from a bare server that
// answers from memory, a process of its own, right after, in the same run. Goal: the
// program serves at 0.9 of the bare server or better.
//
// Run by bench/serving.sh, which gives it a loopback-only network namespace and a
// display of its own; this harness needs both:
//
//   bench_serving --program PROGRAM [--baseline PROGRAM] [--mib 8] [--rounds 5]
//
// Each round starts each program once in a fresh home (copied from one made by a first
// start, so the resources are unpacked), offers the file, times the fetch, times the
// bare server, and ends the program with SIGTERM. Besides the speeds: the processor
// time the program and the bare server (each process, all its threads) spend per piece.
//
// Uses 127.0.0.2 (the program), 127.0.0.3 (the fetching contact), 127.0.0.4 (bare server).

#include "FileTransfers.h"
#include "MinimalFilePeer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <unistd.h>

namespace {

const QString kProgramAddress = QStringLiteral("127.0.0.2");
const QString kContactAddress = QStringLiteral("127.0.0.3");
const QString kServerAddress = QStringLiteral("127.0.0.4");
const QString kFileName = QStringLiteral("serving-bench.bin");
const QString kRequestedName = QStringLiteral("Sent files\\") + kFileName;
constexpr int kStepMs = 30000;

void say(const QString &text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
}

// Lets the event loop run for a while (the program is another process; the peers run
// in threads of their own).
void pause(int milliseconds)
{
    QThread::msleep(static_cast<unsigned long>(milliseconds));
    QCoreApplication::processEvents();
}

bool waitFor(const std::function<bool()> &done, int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        pause(5);
    }
    return true;
}

// Runs a tool to its end within the time; its standard output, nullopt on failure.
std::optional<QByteArray> runTool(const QString &tool, const QStringList &arguments, int milliseconds = kStepMs)
{
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(milliseconds)) {
        process.kill();
        process.waitForFinished();
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

// The program's processor time so far (all its threads), in microseconds.
double processMicroseconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    const double ticks = fields.value(11).toDouble() + fields.value(12).toDouble(); // utime, stime
    return ticks * 1e6 / double(sysconf(_SC_CLK_TCK));
}

double pieces(qint64 bytes)
{
    return double((bytes + FileTransfers::kChunkSize - 1) / FileTransfers::kChunkSize + 1);
}

// The contact: a bare peer that answers the program's presence request, notes its
// messages, and fetches the offered file.
class Contact
{
public:
    Contact()
        : m_peer(kContactAddress)
    {
        m_peer.run([this](MinimalFilePeer &peer) {
            peer.setOtherDatagramHandler([this, &peer](const QNetworkDatagram &datagram) {
                const QByteArray &data = datagram.data();
                if (data.startsWith("ALIVE?")) {
                    peer.send(datagram.senderAddress(),
                              "ALIVE!" + kContactAddress.toLatin1() + "~!@~Bench~!@~people~!@~1.0.1032~!@~0");
                    ++m_presenceRequests;
                } else if (data.startsWith("MESSG!")) {
                    ++m_messages;
                }
            });
        });
    }

    int presenceRequests() const { return m_presenceRequests; }
    int messages() const { return m_messages; }

    // Fetches the file from the address; the seconds it took, nullopt when it did not
    // arrive intact. A first request the server does not answer yet (an offer the
    // program has not taken in) is made again.
    std::optional<double> fetch(const QString &server, const QByteArray &content)
    {
        for (int attempt = 0; attempt < 20; ++attempt) {
            m_peer.run([&](MinimalFilePeer &peer) { peer.fetchExpecting(server, kRequestedName, content); });
            const MinimalFilePeer &peer = m_peer.peer();
            if (!waitFor([&] { return peer.receivedSize() > 0 || peer.fetchDone() || peer.fetchFailed(); }, 1000))
                continue;
            if (!waitFor([&] { return peer.fetchDone() || peer.fetchFailed(); }, 300000))
                return std::nullopt;
            // Timed where the fetch runs, to the reply that ended it.
            const double seconds = double(peer.fetchNanoseconds()) / 1e9;
            return peer.fetchDone() ? std::optional<double>(seconds) : std::nullopt;
        }
        return std::nullopt;
    }

private:
    ThreadedFilePeer m_peer;
    std::atomic<int> m_presenceRequests = 0;
    std::atomic<int> m_messages = 0;
};

// A home for one start of the program: its settings name its address and the contact.
class Home
{
public:
    explicit Home(const QString &from = QString())
    {
        if (!from.isEmpty()) {
            runTool(QStringLiteral("cp"), {QStringLiteral("-a"), from + QStringLiteral("/."), m_dir.path()});
            return;
        }
        QDir().mkpath(path(QStringLiteral("config/Orvane")));
        QDir().mkpath(path(QStringLiteral("data")));
        QDir().mkpath(path(QStringLiteral("run")));
        QFile::setPermissions(path(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile settings(path(QStringLiteral("config/Orvane/Varlo.ini")));
        if (settings.open(QIODevice::WriteOnly)) {
            settings.write("[Me]\nLastKnownLocalIP=" + kProgramAddress.toLatin1()
                           + "\nMyName=Serving bench\nMyImage=people\nStatus=0\nLastKnownIPCount=1\n\n"
                             "[Connections]\nMAXBroadcastAddresses=0\nAddress0="
                           + kContactAddress.toLatin1() + "\n");
        }
    }

    QString path(const QString &relative = QString()) const { return m_dir.filePath(relative); }

    void start(QProcess &process, const QString &program) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("run")));
        env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(path());
        process.setStandardOutputFile(path(QStringLiteral("out.log")));
        process.setStandardErrorFile(path(QStringLiteral("out.log")), QIODevice::Append);
        process.start(program, {});
    }

private:
    QTemporaryDir m_dir;
};

void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(process.processId()), SIGTERM);
    if (!process.waitForFinished(kStepMs)) {
        process.kill();
        process.waitForFinished();
    }
}

// The program's main window: its visible window named "Varlo" that is larger than a
// tray icon.
std::optional<QString> mainWindow(qint64 pid)
{
    const QDeadlineTimer deadline(kStepMs);
    while (!deadline.hasExpired()) {
        const std::optional<QByteArray> ids =
            runTool(QStringLiteral("xdotool"),
                    {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                     QString::number(pid), QStringLiteral("--name"), QStringLiteral("^Varlo$")});
        for (const QByteArray &id : ids.value_or(QByteArray()).split('\n')) {
            if (id.isEmpty())
                continue;
            const std::optional<QByteArray> shape =
                runTool(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QString::fromLatin1(id)});
            const QByteArray geometry = shape.value_or(QByteArray()).split('\n').value(2).trimmed(); // "Geometry: WxH"
            if (geometry.mid(geometry.indexOf(' ') + 1).split('x').value(0).toInt() >= 200)
                return QString::fromLatin1(id);
        }
        pause(200);
    }
    return std::nullopt;
}

// Offers the file to the contact, the first row of the contact list, from the contact
// menu's "File" and the file dialog, as a user does.
bool offer(qint64 pid, const QString &filePath)
{
    const std::optional<QString> window = mainWindow(pid);
    if (!window)
        return false;
    const QString xdotool = QStringLiteral("xdotool");
    runTool(xdotool, {QStringLiteral("windowactivate"), QStringLiteral("--sync"), *window});
    pause(300);
    if (!runTool(xdotool,
                 {QStringLiteral("mousemove"), QStringLiteral("--window"), *window, QStringLiteral("60"),
                  QStringLiteral("60"), QStringLiteral("click"), QStringLiteral("3")}))
        return false;
    pause(500);
    runTool(xdotool, {QStringLiteral("key"), QStringLiteral("f")});
    const std::optional<QByteArray> dialog =
        runTool(xdotool,
                {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                 QStringLiteral("--name"), QStringLiteral("^Send a file to")},
                10000);
    if (!dialog)
        return false;
    const QString dialogId = QString::fromLatin1(dialog->split('\n').value(0));
    runTool(xdotool, {QStringLiteral("windowactivate"), QStringLiteral("--sync"), dialogId});
    pause(300);
    runTool(xdotool, {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("2"), filePath});
    runTool(xdotool, {QStringLiteral("key"), QStringLiteral("Return")});
    return true;
}

// The file's content: the same bytes in the harness and in its bare server.
QByteArray benchContent(qint64 mebibytes)
{
    QByteArray content(mebibytes * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator random(2026);
    for (char &c : content)
        c = char(random.bounded(256));
    return content;
}

// The bare server, a process of its own as the program is (a switch between two
// processes costs more than one between two threads of one): this harness started
// again with "--serve".
class BareServer
{
public:
    explicit BareServer(qint64 mebibytes)
    {
        m_process.start(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--serve"), kServerAddress, QStringLiteral("--mib"), QString::number(mebibytes)});
        m_ready = m_process.waitForStarted(kStepMs) && m_process.waitForReadyRead(120000);
    }
    ~BareServer() { stop(m_process); }
    bool ready() const { return m_ready; }
    qint64 pid() const { return m_process.processId(); }

private:
    QProcess m_process;
    bool m_ready = false;
};

int serve(const QString &address, qint64 mebibytes)
{
    MinimalFilePeer server(address);
    server.serve(kRequestedName, benchContent(mebibytes));
    if (!server.isBound())
        return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

struct Figures {
    std::vector<double> programSpeed, boundSpeed, programPerPiece, boundPerPiece, ratios;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// One round of one program: start, offer, fetch from it, fetch from the bare server.
bool measure(const QString &program, const QString &templateHome, const QString &filePath, const QByteArray &content,
             Contact &contact, Figures &figures)
{
    const Home home(templateHome);
    QProcess process;
    home.start(process, program);
    if (!process.waitForStarted(kStepMs)) {
        say(QStringLiteral("%1 did not start").arg(program));
        return false;
    }
    const int messagesBefore = contact.messages();
    const int presenceBefore = contact.presenceRequests();
    bool offered = waitFor([&] { return contact.presenceRequests() > presenceBefore; }, kStepMs);
    if (!offered)
        say(QStringLiteral("%1 sent no presence request").arg(program));
    pause(2500); // the contact is listed
    // A menu that opened before the contact was listed offers nothing: tried again.
    for (int attempt = 0; offered && attempt < 3; ++attempt) {
        if (offer(process.processId(), filePath) && waitFor([&] { return contact.messages() > messagesBefore; }, 10000))
            break;
        runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
        pause(2000);
        offered = attempt < 2;
    }
    if (!offered) {
        say(QStringLiteral("the offer of %1 was not made; its log: %2")
                .arg(program, home.path(QStringLiteral("out.log"))));
        stop(process);
        return false;
    }
    pause(1500); // the message window finishes drawing the offer

    const double cpuBefore = processMicroseconds(process.processId());
    const std::optional<double> programSeconds = contact.fetch(kProgramAddress, content);
    const double programCpu = processMicroseconds(process.processId()) - cpuBefore;
    stop(process);
    if (!programSeconds) {
        say(QStringLiteral("the file did not arrive intact from %1").arg(program));
        return false;
    }

    const BareServer server(content.size() / (1024 * 1024));
    if (!server.ready())
        return false;
    const double serverBefore = processMicroseconds(server.pid());
    const std::optional<double> boundSeconds = contact.fetch(kServerAddress, content);
    const double serverCpu = processMicroseconds(server.pid()) - serverBefore;
    if (!boundSeconds)
        return false;

    const double megabytes = double(content.size()) / 1e6;
    figures.programSpeed.push_back(megabytes / *programSeconds);
    figures.boundSpeed.push_back(megabytes / *boundSeconds);
    figures.programPerPiece.push_back(programCpu / pieces(content.size()));
    figures.boundPerPiece.push_back(serverCpu / pieces(content.size()));
    figures.ratios.push_back(*boundSeconds / *programSeconds);
    return true;
}

// A home made by a first start of the program, which unpacks its resources.
bool prepareTemplate(const QString &program, const Home &home, Contact &contact)
{
    QProcess process;
    home.start(process, program);
    const int before = contact.presenceRequests();
    const bool started =
        process.waitForStarted(kStepMs) && waitFor([&] { return contact.presenceRequests() > before; }, 120000);
    pause(2000);
    stop(process);
    return started;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString program;
    QString baseline;
    QString serveAddress;
    qint64 mebibytes = 8;
    int rounds = 5;
    const QStringList arguments = app.arguments();
    for (qsizetype i = 1; i + 1 < arguments.size(); i += 2) {
        const QString &option = arguments.at(i);
        const QString &value = arguments.at(i + 1);
        if (option == QLatin1String("--serve"))
            serveAddress = value;
        else if (option == QLatin1String("--program"))
            program = value;
        else if (option == QLatin1String("--baseline"))
            baseline = value;
        else if (option == QLatin1String("--mib"))
            mebibytes = value.toLongLong();
        else if (option == QLatin1String("--rounds"))
            rounds = value.toInt();
    }
    if (!serveAddress.isEmpty())
        return serve(serveAddress, mebibytes);
    if (program.isEmpty() || qEnvironmentVariableIsEmpty("DISPLAY")) {
        say(QStringLiteral("usage: bench_serving --program PROGRAM [--baseline PROGRAM] [--mib 8] [--rounds 5], with "
                           "DISPLAY set, in a network namespace of its own (bench/serving.sh)"));
        return 2;
    }

    QTemporaryDir work;
    const QByteArray content = benchContent(mebibytes);
    const QString filePath = work.filePath(kFileName);
    QFile file(filePath);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return 1;
    file.close();

    Contact contact;
    QStringList programs{program};
    if (!baseline.isEmpty())
        programs.append(baseline);
    std::map<QString, std::unique_ptr<Home>> templates;
    std::map<QString, Figures> figures;
    for (const QString &p : std::as_const(programs)) {
        templates[p] = std::make_unique<Home>();
        if (!prepareTemplate(p, *templates[p], contact)) {
            say(QStringLiteral("%1 did not start up").arg(p));
            return 1;
        }
    }
    // The programs take turns, so a slower moment of the machine hits each of them.
    for (int round = 0; round < rounds; ++round) {
        for (const QString &p : std::as_const(programs)) {
            Figures &f = figures[p];
            if (!measure(p, templates[p]->path(), filePath, content, contact, f))
                return 1;
            std::printf("round %d, %s: program %.1f MB/s (%.1f us a piece), bare server %.1f MB/s (%.1f us a "
                        "piece), ratio %.3f\n",
                        round + 1, qPrintable(p), f.programSpeed.back(), f.programPerPiece.back(), f.boundSpeed.back(),
                        f.boundPerPiece.back(), f.ratios.back());
            std::fflush(stdout);
        }
    }
    std::printf("%lld MiB, medians of %d rounds:\n", mebibytes, rounds);
    for (const QString &p : std::as_const(programs)) {
        const Figures &f = figures[p];
        std::printf("  %s\n    serves %.1f MB/s, bare server %.1f MB/s, ratio %.3f (goal >= 0.9: %s); processor "
                    "time a piece: program %.1f us, bare server %.1f us\n",
                    qPrintable(p), median(f.programSpeed), median(f.boundSpeed), median(f.ratios),
                    median(f.ratios) >= 0.9 ? "met" : "not met", median(f.programPerPiece), median(f.boundPerPiece));
    }
    return 0;
}
