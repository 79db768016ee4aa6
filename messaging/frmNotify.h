#pragma once

#include "NotifierSlide.h"

#include <QTimer>
#include <QWidget>

class NotifierHost;
class QLabel;
class QPixmap;

// The toast that announces a waiting message: it slides out next to the tray area,
// stays four seconds and slides back; a click opens the sender's messages. It never
// takes the focus. The rules live in NotifierSlide; this class holds the controls and
// the timers. The main window creates one, hidden, for the whole run.
class frmNotify : public QWidget
{
    Q_OBJECT

public:
    explicit frmNotify(NotifierHost &host, QWidget *parent = nullptr);

    // The contents. Every text is shown as plain text.
    void setSenderName(const QString &name);
    void setSenderPicture(const QPixmap &picture, const QString &senderName);
    void setMessageText(const QString &text);
    void setQueueCountText(const QString &text);
    // The address whose messages a click opens.
    void setSenderAddress(const QString &address);

    // (Re)starts the toast; with keepPosition it slides on from where it is.
    void ShowNotifier(bool keepPosition);
    // Slides back from wherever it is.
    void HideNotifier();

    const NotifierSlide &slide() const { return m_slide; }

    // Controls, by their design names.
    QLabel *picLogo = nullptr;
    QLabel *lblName = nullptr;
    QLabel *lblMsg = nullptr;
    QLabel *lblQueueCount = nullptr;
    QLabel *lblClose = nullptr;
    QTimer tmrShow;
    QTimer tmrHide;
    QTimer tmrWait;

    // Timer and click handlers.
    void tmrShow_Timer();
    void tmrHide_Timer();
    void tmrWait_Timer();
    void Form_Click();
    void Form_MouseDown(Qt::MouseButton button);
    void lblClose_Click();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Mirrors the slide's position, visibility and timers.
    void apply();
    void applyTimer(QTimer &timer, const NotifierSlide::Timer &state, int &seenStarts);

    NotifierHost &m_host;
    NotifierSlide m_slide;
    QRect m_screen; // global pixels of the screen the toast last started on
    int m_showStarts = 0;
    int m_hideStarts = 0;
    int m_waitStarts = 0;
};
