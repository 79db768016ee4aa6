#pragma once

#include "AnnouncementAsker.h"

#include <QWidget>

#include <memory>

class AnnouncementPrompts;
class AnnouncementServices;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

// The window that sends an announcement or a yes/no question to a recipient list
// and, for a question, collects the answers. The rules live in AnnouncementAsker;
// this class holds the controls. It deletes itself when closed.
class frmAnnouncement : public QWidget
{
    Q_OBJECT

public:
    // prompts: the notices to use; message boxes when null.
    explicit frmAnnouncement(AnnouncementServices &services, AnnouncementPrompts *prompts = nullptr,
                             QWidget *parent = nullptr);
    ~frmAnnouncement() override;

    // The handle that questions carry and answers name; random, never 0.
    qint32 hWnd() const { return m_asker.handle(); }
    // The recipient list.
    QString Tag() const { return m_asker.Tag(); }
    void setTag(const QString &tag) { m_asker.setTag(tag); }
    // Fills in the selected option's last sent text where the user typed nothing.
    void RefreshAnnounceMode();

    // One answer "ANNCR!" from source: counted and listed when it comes from a
    // recipient that has not answered yet; a minimized window then asks for attention.
    bool ReceiveAnswer(const QString &source, const QString &answer);

    const AnnouncementAsker &asker() const { return m_asker; }

    // Controls, by their design names.
    QGroupBox *fraMode = nullptr;
    QRadioButton *optnQuestion = nullptr;
    QRadioButton *optnAnnouncement = nullptr;
    QGroupBox *fraMessage = nullptr;
    QPlainTextEdit *txtMessage = nullptr;
    QGroupBox *fraResults = nullptr;
    QPlainTextEdit *txtResults = nullptr;
    QLineEdit *txtYes = nullptr;
    QLineEdit *txtNo = nullptr;
    QCheckBox *chkFakeYes = nullptr;
    QCheckBox *chkFakeNo = nullptr;
    QLabel *imgIcon = nullptr;
    QPushButton *cmdSend = nullptr;
    QPushButton *cmdCancel = nullptr;

    // Event handlers.
    void optnQuestion_Click();
    void optnAnnouncement_Click();
    void imgIcon_MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void chkFakeYes_Click();
    void chkFakeNo_Click();
    // Sends; a text with characters the recipients cannot get goes only once the user,
    // told which, agrees.
    void cmdSend_Click();
    void cmdCancel_Click();

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Form_Load();
    // Sends the text to every recipient and shows the outcome.
    void send();
    // The asker takes the text as the box holds it.
    void takeTypedText();
    // The first time the window is filled for its recipients it takes up the text the
    // user typed in an earlier window for them and did not send; closing leaves an
    // unsent typed text for the next one.
    void restoreDraft();
    void keepDraft();
    // The controls show the asker's state; showText the message box too.
    void showState();
    void showText();

    AnnouncementServices &m_services;
    std::unique_ptr<AnnouncementPrompts> m_ownPrompts;
    AnnouncementPrompts *m_prompts;
    AnnouncementAsker m_asker;
    bool m_draftRestored = false;
    QString m_draftRecipients;
};
