#pragma once

#include <QString>

class AnnouncementServices;

// The receiving side of an announcement or question without a window: which buttons
// the mode shows, the running-away button of modes 2 and 3, and the answer sent back.
class AnnouncementReply
{
public:
    // Button positions in twips: the running-away button toggles between two lefts.
    static constexpr int kYesLeft = 1680;
    static constexpr int kYesAwayLeft = 720;
    static constexpr int kOkLeft = 2160;
    static constexpr int kNoLeft = 2640;
    static constexpr int kNoAwayLeft = 3600;

    struct Buttons {
        bool yes = false;
        bool no = false;
        bool ok = false; // also the default and the cancel button
    };

    explicit AnnouncementReply(AnnouncementServices &services);

    // The asker's address.
    QString Tag() const { return m_tag; }
    void setTag(const QString &tag) { m_tag = tag; }
    // The asking window's handle from the question; 0 for an announcement.
    qint32 windowHandle() const { return m_windowHandle; }
    void setWindowHandle(qint32 handle) { m_windowHandle = handle; }

    // 1 shows OK alone; 0, 2 and 3 show Yes and No; any other value no button.
    Buttons RefreshAnnounceMode(qint16 mode);
    // The window's caption: "Received Question from " and the sender's name for a
    // question (the modes with Yes and No), "Received Announcement from " otherwise.
    static QString caption(qint16 mode, const QString &senderName);
    qint16 mode() const { return m_mode; }
    bool isAnswered() const { return m_answered; }

    // In mode 2 the Yes button, in mode 3 the No button runs away from the pointer and
    // passes the keyboard focus on.
    bool yesRunsAway() const;
    bool noRunsAway() const;
    // The buttons' lefts in twips.
    int yesLeft() const { return m_yesLeft; }
    int noLeft() const { return m_noLeft; }
    // The pointer moves over the button: a running-away one jumps to its other place.
    // Returns the button's left afterwards.
    int cmdYes_MouseMove();
    int cmdNo_MouseMove();

    // Yes and No answer and the window closes; OK closes without an answer.
    void cmdYes_Click();
    void cmdNo_Click();
    void cmdOk_Click();
    // The window closes: without an answer the asker hears "closed".
    void Form_Unload();

private:
    static Buttons buttonsFor(qint16 mode);
    // Sends the answer at once; while offline or during shut-down nothing is sent.
    void sendAnswer(const QString &word);

    AnnouncementServices &m_services;
    QString m_tag;
    qint32 m_windowHandle = 0;
    qint16 m_mode = 0;
    bool m_answered = false;
    bool m_unloaded = false;
    int m_yesLeft = kYesLeft;
    int m_noLeft = kNoLeft;
};
