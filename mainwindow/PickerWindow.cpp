#include "PickerWindow.h"

#include "ScreenTwips.h"
#include "SettingsStore.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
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
    // A double click anywhere in the list chooses, also below the last entry and in a
    // list without entries, where the list itself reports no item.
    m_list->viewport()->installEventFilter(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kListMargin, kListMargin, kListMargin, kListMargin);
    layout->addWidget(m_list);
}

void PickerWindow::Form_Load(const QIcon &icon, bool alwaysOnTop)
{
    setWindowIcon(icon);
    const double f = ScreenTwips::twipsPerPixel(this);
    resize(std::max(1, ScreenTwips::toPixels(storedTwips(m_store, m_keys.width, kDesignWidth), f)),
           std::max(1, ScreenTwips::toPixels(storedTwips(m_store, m_keys.height, kDesignHeight), f)));
    if (const QScreen *shown = screen()) {
        // A stored size larger than the screen's free area (stored on a larger screen,
        // or edited by hand) is cut to it, frame included, and the window kept inside.
        const QRect area = shown->availableGeometry();
        const QSize frameMargins = frameMarginsGuess();
        resize(size().boundedTo(area.size() - frameMargins));
        QRect frame(QPoint(), size() + frameMargins);
        frame.moveCenter(shown->geometry().center());
        frame.moveLeft(std::clamp(frame.left(), area.left(), area.right() + 1 - frame.width()));
        frame.moveTop(std::clamp(frame.top(), area.top(), area.bottom() + 1 - frame.height()));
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
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonDblClick
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        choose();
        close();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QSize PickerWindow::frameMarginsGuess() const
{
    // Before the window is first shown the window manager has drawn no frame; the
    // owner's frame is the best guess at its size.
    for (const QWidget *window : {static_cast<const QWidget *>(this), static_cast<const QWidget *>(parentWidget())}) {
        if (window && window->isVisible()) {
            const QSize margins = window->frameGeometry().size() - window->size();
            if (margins.width() > 0 || margins.height() > 0)
                return margins.expandedTo(QSize(0, 0));
        }
    }
    return QSize(0, 0);
}
