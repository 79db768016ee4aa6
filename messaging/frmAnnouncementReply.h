#pragma once

#include "AnnouncementReply.h"

#include <QWidget>

class AnnouncementServices;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QShortcut;

// The window that shows a received announcement (OK) or question (Yes and No) and
// sends the answer back. The rules live in AnnouncementReply; this class holds the
// controls, laid out in twips. It deletes itself when closed.
class frmAnnouncementReply : public QWidget
{
    Q_OBJECT

public:
    explicit frmAnnouncementReply(AnnouncementServices &services, QWidget *parent = nullptr);
    ~frmAnnouncementReply() override;

    QString Tag() const { return m_reply.Tag(); }
    void setTag(const QString &address) { m_reply.setTag(address); }
    qint32 windowHandle() const { return m_reply.windowHandle(); }
    void setWindowHandle(qint32 handle) { m_reply.setWindowHandle(handle); }
    void RefreshAnnounceMode(qint16 mode);
    // The received text, shown as plain text: a reply window never needs the browser.
    void setMessageText(const QString &text);

    const AnnouncementReply &reply() const { return m_reply; }

    // Controls, by their design names.
    QLabel *imgIcon = nullptr;
    QPlainTextEdit *txtMessage = nullptr;
    QPushButton *cmdYes = nullptr;
    QPushButton *cmdOk = nullptr;
    QPushButton *cmdNo = nullptr;

    // Event handlers.
    void cmdYes_Click();
    void cmdNo_Click();
    void cmdOk_Click();
    void cmdYes_MouseMove();
    void cmdNo_MouseMove();

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Widens the window, and its message box with it, until the caption has room in
    // the title bar beside the window manager's icon and buttons; never narrower than
    // the design, never wider than the screen.
    void fitCaption();
    void moveLeftTwips(QWidget *control, int left);
    void cancelKey();

    AnnouncementReply m_reply;
    QShortcut *m_defaultKey = nullptr;
};
