// The smallest Qt Widgets program that does what a messenger's start-up has to do
// before the user sees it: an application object, a main window with a list view, and
// one datagram to the peers once the event loop runs. bench/startup.sh -f starts it as
// it starts the program, so its figures show what the toolkit alone costs.
//
//   bench_floor [BIND_ADDRESS [TO_ADDRESS [PORT]]]   (default 127.0.0.2 127.0.0.3 3878)

#include <QApplication>
#include <QHostAddress>
#include <QListView>
#include <QMainWindow>
#include <QStringListModel>
#include <QTimer>
#include <QUdpSocket>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const QHostAddress bindAddress(args.value(1, QStringLiteral("127.0.0.2")));
    const QHostAddress to(args.value(2, QStringLiteral("127.0.0.3")));
    const auto port = static_cast<quint16>(args.value(3, QStringLiteral("3878")).toUInt());

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("floor"));
    QStringListModel model(QStringList{QStringLiteral("contact")});
    auto *list = new QListView(&window);
    list->setModel(&model);
    window.setCentralWidget(list);
    window.resize(240, 400);
    window.show();

    QUdpSocket socket;
    socket.bind(bindAddress, port);
    QTimer::singleShot(0, &socket, [&] { socket.writeDatagram(QByteArrayLiteral("HELLO?floor"), to, port); });
    return app.exec();
}
