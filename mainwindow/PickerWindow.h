#pragma once

#include <QIcon>
#include <QLatin1String>
#include <QWidget>

class QListWidget;
class SettingsStore;

// The layout the quick-send picker and the move-to-group picker share: one list filling
// a small resizable window, several entries chosen with Shift and Ctrl, Enter or a
// double click choosing, Escape closing, and a size that the settings store remembers
// under the window's own keys (section "Settings", twips). The window is owned by the
// main window, not modal, and deletes itself when closed.
class PickerWindow : public QWidget
{
    Q_OBJECT
public:
    struct SizeKeys {
        QLatin1String width;
        QLatin1String height;
    };

    // The size a window opens with when none is stored, twips.
    static constexpr int kDesignWidth = 4095;
    static constexpr int kDesignHeight = 4500;

    PickerWindow(SettingsStore &store, SizeKeys keys, const QString &caption, QWidget *owner);

    // Restores the remembered size, centres the window on the screen, takes the icon
    // and stays on top when asked; the subclass fills its list afterwards.
    void Form_Load(const QIcon &icon, bool alwaysOnTop);
    // Saves the window's normal size under its keys.
    void Form_Unload();
    // A key in the list: Escape closes, Enter chooses. True when the key was taken.
    bool list_KeyPress(int key);

protected:
    // The choice of the selected entries; the window closes afterwards.
    virtual void choose() = 0;

    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    QListWidget *m_list;

private:
    // The size the window manager's frame adds to the window.
    QSize frameMarginsGuess() const;

    SettingsStore &m_store;
    SizeKeys m_keys;
    bool m_unloaded = false;
};
