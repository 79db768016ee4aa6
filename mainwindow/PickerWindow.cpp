#include "PickerWindow.h"

#include "ScreenTwips.h"
#include "SettingsStore.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Margin between the list and the window's edge, pixels.
constexpr int kListMargin = 3;

// A stored size that is no number, or none at all, gives the design size.
float storedTwips(const SettingsStore &store, QLatin1String key, int designTwips)
{
    const float twips = store.readSingle(SettingsSection::Settings, key, float(designTwips));
    return twips > 0 ? twips : float(designTwips);
}

} // namespace

PickerWindow::PickerWindow(SettingsStore &store, SizeKeys keys, const QString &caption, QWidget *owner)
    : QWidget(owner, Qt::Window),
      m_list(new QListWidget(this)),
      m_store(store),
      m_keys(keys)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(caption);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->installEventFilter(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kListMargin, kListMargin, kListMargin, kListMargin);
    layout->addWidget(m_list);
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] {
        choose();
        close();
    });
}

void PickerWindow::Form_Load(const QIcon &icon, bool alwaysOnTop)
{
    setWindowIcon(icon);
    const double f = ScreenTwips::twipsPerPixel(this);
    resize(std::max(1, ScreenTwips::toPixels(storedTwips(m_store, m_keys.width, kDesignWidth), f)),
           std::max(1, ScreenTwips::toPixels(storedTwips(m_store, m_keys.height, kDesignHeight), f)));
    if (const QScreen *shown = screen()) {
        QRect frame = rect();
        frame.moveCenter(shown->geometry().center());
        move(frame.topLeft());
    }
    if (alwaysOnTop)
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

void PickerWindow::Form_Unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    // A minimized window keeps the size it will come back with.
    const QRect bounds = isMinimized() || isMaximized() ? normalGeometry() : geometry();
    const double f = ScreenTwips::twipsPerPixel(this);
    m_store.writeSingle(SettingsSection::Settings, m_keys.width, float(ScreenTwips::toTwips(bounds.width(), f)));
    m_store.writeSingle(SettingsSection::Settings, m_keys.height, float(ScreenTwips::toTwips(bounds.height(), f)));
}

bool PickerWindow::list_KeyPress(int key)
{
    switch (key) {
    case Qt::Key_Escape: close(); return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        choose();
        close();
        return true;
    default: return false;
    }
}

void PickerWindow::closeEvent(QCloseEvent *event)
{
    Form_Unload();
    event->accept();
}

void PickerWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool PickerWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress && list_KeyPress(static_cast<QKeyEvent *>(event)->key()))
        return true;
    return QWidget::eventFilter(watched, event);
}
