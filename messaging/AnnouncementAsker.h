#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <Qt>

class AnnouncementServices;

// The asking side of an announcement or question without a window: the mode and the
// text, the hidden answer-mode boxes, the sending to every recipient and the counting
// of the answers. Texts are kept in their wire form (CR LF line breaks).
class AnnouncementAsker
{
public:
    // What a press of Send did.
    struct SendOutcome {
        bool refusedEmpty = false;   // nothing was sent: the text is empty
        QStringList failedAddresses; // recipients whose datagram the socket refused
        bool closeWindow = false;    // an announcement closes its window afterwards
    };

    // handle: the asking window's handle, which travels in the question and comes back
    // with every answer.
    AnnouncementAsker(AnnouncementServices &services, qint32 handle);

    qint32 handle() const { return m_handle; }

    // The recipient list (addresses joined by ",").
    QString Tag() const { return m_tag; }
    void setTag(const QString &tag) { m_tag = tag; }

    bool isQuestionSelected() const { return m_question; }
    // Choosing an option fills in that option's last sent text (RefreshAnnounceMode).
    void optnQuestion_Click();
    void optnAnnouncement_Click();
    // The text becomes the last sent text of the selected option, unless the user
    // changed the text that was filled in last: what the user typed is kept.
    void RefreshAnnounceMode();

    QString text() const { return m_text; }
    void setText(const QString &wireText) { m_text = wireText; }
    // The text is the user's: not the one filled in last.
    bool isTextTyped() const;
    // A text the user typed earlier, in its mode, takes the place of the filled-in one.
    void takeTypedText(const QString &wireText, bool question);

    // A right button, or Ctrl alone held, on the icon shows or hides both boxes.
    void imgIcon_MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    bool areFakeBoxesVisible() const { return m_fakeBoxesVisible; }
    // Ticking one box clears the other.
    void setFakeYes(bool checked);
    void setFakeNo(bool checked);
    bool isFakeYes() const { return m_fakeYes; }
    bool isFakeNo() const { return m_fakeNo; }
    // 0, 2 with Fake Yes, 3 with Fake No (which wins); hidden boxes still count.
    qint16 answerMode() const;

    // Sends the announcement or question at once to every non-empty address of the
    // tag, logs it for each, makes each one of the user's own (the user wrote to it) and
    // remembers the text as the option's last text.
    SendOutcome cmdSend_Click();
    bool isSendEnabled() const { return m_sendEnabled; }
    bool areResultsVisible() const { return m_resultsVisible; }

    // One answer from source: counted when the question went to that address and it
    // has not answered yet; anything else is ignored (false).
    bool CountAnswer(const QString &source, const QString &answer);
    int yesCount() const { return m_yes; }
    int noCount() const { return m_no; }
    // One line per answer, joined by CR LF.
    QString results() const { return m_results; }

private:
    AnnouncementServices &m_services;
    qint32 m_handle;
    QString m_tag;
    bool m_question = true;
    QString m_text = QStringLiteral("Brew?\r\n");
    QString m_filledIn = m_text; // the last text the program put in, not the user
    bool m_fakeBoxesVisible = false;
    bool m_fakeYes = false;
    bool m_fakeNo = false;
    bool m_sendEnabled = true;
    bool m_resultsVisible = false;
    QSet<QString> m_askedAddresses;    // the question reached these
    QSet<QString> m_answeredAddresses; // and these have answered
    int m_yes = 0;
    int m_no = 0;
    QString m_results;
};
