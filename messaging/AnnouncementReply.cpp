/*
 * Keeps the receiving side's state for an announcement or question. The mode picks the buttons and
 * the caption, and mouse moves toggle a running-away button between its two lefts. Yes and No send
 * their word back to the asker's address, and closing without an answer sends "closed".
 */
#include "AnnouncementReply.h"

#include "AnnouncementDatagrams.h"
#include "AnnouncementServices.h"

namespace {
// Compared with MyStatus, where 1 means Offline.
constexpr qint32 kStatusOffline = 1;
} // namespace

AnnouncementReply::AnnouncementReply(AnnouncementServices &services)
    : m_services(services)
{
}

QString AnnouncementReply::caption(qint16 mode, const QString &senderName)
{
    // A mode counts as a question when it shows Yes: mode 3 gives "Received Question from ", while
    // mode 1 or an unknown mode such as 7 gives the announcement caption.
    const bool question = buttonsFor(mode).yes;
    return (question ? QLatin1String("Received Question from ") : QLatin1String("Received Announcement from "))
        + senderName;
}

AnnouncementReply::Buttons AnnouncementReply::RefreshAnnounceMode(qint16 mode)
{
    m_mode = mode;
    return buttonsFor(mode);
}

AnnouncementReply::Buttons AnnouncementReply::buttonsFor(qint16 mode)
{
    Buttons buttons;
    switch (mode) {
    case AnnouncementDatagrams::kModeAnnouncement: buttons.ok = true; break;
    case AnnouncementDatagrams::kModeQuestion:
    case AnnouncementDatagrams::kModeFakeYes:
    case AnnouncementDatagrams::kModeFakeNo:
        buttons.yes = true;
        buttons.no = true;
        break;
    // An unknown mode shows no button at all.
    default: break;
    }
    return buttons;
}

bool AnnouncementReply::yesRunsAway() const
{
    return m_mode == AnnouncementDatagrams::kModeFakeYes;
}

bool AnnouncementReply::noRunsAway() const
{
    return m_mode == AnnouncementDatagrams::kModeFakeNo;
}

int AnnouncementReply::cmdYes_MouseMove()
{
    // Each move flips the left: in mode 2 the first move puts Yes at 720, the next one back at
    // 1680.
    if (yesRunsAway())
        m_yesLeft = m_yesLeft == kYesLeft ? kYesAwayLeft : kYesLeft;
    return m_yesLeft;
}

int AnnouncementReply::cmdNo_MouseMove()
{
    if (noRunsAway())
        m_noLeft = m_noLeft == kNoLeft ? kNoAwayLeft : kNoLeft;
    return m_noLeft;
}

void AnnouncementReply::cmdYes_Click()
{
    m_answered = true;
    sendAnswer(AnnouncementDatagrams::kAnswerYes);
}

void AnnouncementReply::cmdNo_Click()
{
    m_answered = true;
    sendAnswer(AnnouncementDatagrams::kAnswerNo);
}

void AnnouncementReply::cmdOk_Click()
{
    // Marked answered so the unload that follows sends no "closed".
    m_answered = true;
}

void AnnouncementReply::Form_Unload()
{
    // A window closes once; a second close event must not answer again.
    if (m_unloaded)
        return;
    m_unloaded = true;
    // Only an unanswered window answers "closed"; OK counts as answered.
    if (!m_answered)
        sendAnswer(AnnouncementDatagrams::kAnswerClosed);
}

void AnnouncementReply::sendAnswer(const QString &word)
{
    // Offline the socket is closed, and at shut-down the peers are being left: the
    // answer is dropped quietly rather than failing in the user's face.
    if (m_tag.isEmpty() || m_services.MyStatus() == kStatusOffline || m_services.IsShuttingDown())
        return;
    // The answer carries the question's handle, so the asking window can match it to its question.
    m_services.SendWinsockData(m_tag, AnnouncementDatagrams::Answer(m_services.LocalIP(), m_windowHandle, word));
}
