// One datagram of any bytes through the whole program: the main window with every
// subsystem, on the network tests' recording transport and recording HTML views, in
// a private home. The copy has two contacts; the first byte of the input chooses the
// sender (a contact, a stranger or the own address), the rest is the datagram. After
// each datagram the timers' work runs, and now and then the open windows are closed,
// as a user would.
#include "FuzzSupport.h"

#include "AppSettings.h"
#include "NetworkFakes.h"
#include "PeerNetwork.h"
#include "PresenceExchange.h"
#include "RecordingHtmlView.h"
#include "IncomingMessages.h"
#include "frmAnnouncement.h"
#include "frmAnnouncementReply.h"
#include "frmMain.h"
#include "frmMessage.h"
#include "MessageWindows.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>

#include <memory>

namespace {

// The program's own address: the settings name it as the local address and the transport uses it
// as the destination, so a datagram sent from it looks like one from the program itself.
const QString kOwn = QStringLiteral("10.0.0.1");
const QString kSenders[] = {QStringLiteral("10.0.0.2"), QStringLiteral("10.0.0.3"), QStringLiteral("10.0.0.77"), kOwn};

// Kept for the whole fuzzing process, so each input meets the state left by earlier inputs.
struct Program {
    // The pointer does not own the transport; frmMain holds it after the move in
    // LLVMFuzzerInitialize.
    networktest::RecordingTransport *transport = nullptr;
    std::unique_ptr<frmMain> main;
    // QPointer turns null when a view is destroyed along with its window, so views from closed
    // windows can be pruned.
    QList<QPointer<RecordingHtmlView>> views;
    unsigned runs = 0;
};

Program *program = nullptr;

// Must run before Form_Load reads the settings; setting MAXBroadcastAddresses to 0 leaves no
// broadcast addresses.
void writeSettings()
{
    const QString folder = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Orvane");
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/Varlo.ini"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QStringLiteral("[Me]\nLastKnownLocalIP=%1\nMyName=Me\n[Connections]\nMAXBroadcastAddresses=0\n")
                       .arg(kOwn)
                       .toUtf8());
}

// The steps run in this order so that replies are flushed, image requests answered, views made
// ready and queued messages shown before events are processed. Clearing what was sent afterwards
// keeps the recordings from growing across inputs.
void settle(Program &p)
{
    PeerNetwork &network = p.main->network();
    network.SendQueuedDatagramsNow();
    // The limit of 50 ticks keeps the loop bounded if the queue keeps refilling.
    for (int i = 0; i < 50 && network.imageRequestQueue().Count() > 0; ++i)
        network.tmrDelayedImageRequesting_Timer();
    for (const QPointer<RecordingHtmlView> &view : std::as_const(p.views)) {
        if (view && !view->isReady())
            view->simulateReady();
    }
    p.views.removeAll(nullptr);
    p.main->unreadMessages().tmrMessageQueue_Timer();
    QCoreApplication::processEvents();
    p.transport->sent.clear();
    p.transport->sentBytes.clear();
}

void closeWindows(Program &p)
{
    for (frmMessage *window : p.main->messageWindows().openWindows())
        window->close();
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<frmAnnouncementReply *>(widget) || qobject_cast<frmAnnouncement *>(widget))
            widget->close();
    }
    // Runs the deletions that closing scheduled, so the windows are gone before the next input.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void arrive(Program &p, const QString &sender, const QByteArray &bytes)
{
    // Queued as if it came from the network, addressed to the program, and announced through the
    // signal the network listens to.
    p.transport->pending.append({bytes, sender, p.transport->address});
    emit p.transport->datagramsPending();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzsupport::initialize(true);
    writeSettings();
    program = new Program;
    auto owned = std::make_unique<networktest::RecordingTransport>();
    program->transport = owned.get();
    program->transport->address = kOwn;
    program->main = std::make_unique<frmMain>(std::move(owned));
    // Every view the message windows create is recorded here, so settle can mark it ready.
    program->main->messageWindows().setHtmlViewFactory([](QWidget *parent) {
        auto *view = new RecordingHtmlView(parent);
        view->setAnswersAtOnce(true);
        program->views.append(view);
        return view;
    });
    if (!program->main->Form_Load(QString()))
        fuzzsupport::check(false, "the program starts");
    AppSettings &settings = program->main->mutableSettings();
    settings.MyPlayMessage = false;
    settings.MyPlayOnline = false;
    settings.MyPlayOffline = false;
    settings.BeepOnRecv = false;
    // With this on, incoming messages open windows, which brings window code into each run.
    settings.ShowMsgOnRecv = true;
    settings.MessageDesign = QStringLiteral("Default");
    program->main->presence().tmrStartupComplete_Timer();
    arrive(*program, kSenders[0], "ALIVE!10.0.0.2~!@~Bob~!@~bobpic.gif~!@~1.0.1032~!@~0");
    arrive(*program, kSenders[1], "ALIVE!10.0.0.3~!@~Carol~!@~people~!@~1.0.1032~!@~0");
    settle(*program);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // An empty input has no byte to choose a sender from.
    if (size == 0)
        return 0;
    Program &p = *program;
    arrive(p, kSenders[data[0] % std::size(kSenders)], fuzzsupport::bytes(data + 1, size - 1));
    settle(p);
    // Closing every 64th run keeps the open windows from piling up.
    if (++p.runs % 64 == 0)
        closeWindows(p);
    return 0;
}
