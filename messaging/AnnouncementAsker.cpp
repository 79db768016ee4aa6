/*
 * Keeps the asking side's state for an announcement or question: the chosen mode, the text and the
 * text the program last filled in, the hidden fake-answer boxes and the tally of answers. Mode
 * clicks refill the text from the settings unless the user typed their own. Send builds one
 * datagram per address in the tag, sends it through the services, logs it and records which
 * addresses were asked. CountAnswer then accepts one answer per asked address, tallying yes and no
 * and adding a result line.
 */
#include "AnnouncementAsker.h"

#include "AnnouncementDatagrams.h"
#include "AnnouncementServices.h"
#include "AppSettings.h"

namespace {

// Blanks only, as the text box's own trimming does; line breaks count as text.
bool isBlank(const QString &text)
{
    for (const QChar c : text) {
        if (c != u' ')
            return false;
    }
    // An empty text is blank too, so Send refuses it.
    return true;
}

} // namespace

AnnouncementAsker::AnnouncementAsker(AnnouncementServices &services, qint32 handle)
    : m_services(services),
      m_handle(handle)
{
}

void AnnouncementAsker::optnQuestion_Click()
{
    // The flag is set first so RefreshAnnounceMode fills in the newly chosen mode's text.
    m_question = true;
    RefreshAnnounceMode();
}

void AnnouncementAsker::optnAnnouncement_Click()
{
    m_question = false;
    RefreshAnnounceMode();
}

bool AnnouncementAsker::isTextTyped() const
{
    // Line breaks compare as the text box shows them.
    return AnnouncementDatagrams::lineBreaksForDisplay(m_text)
        != AnnouncementDatagrams::lineBreaksForDisplay(m_filledIn);
}

void AnnouncementAsker::takeTypedText(const QString &wireText, bool question)
{
    m_question = question;
    m_text = wireText;
}

void AnnouncementAsker::RefreshAnnounceMode()
{
    // A typed text is kept: editing the filled-in text and then switching mode leaves both the
    // text and the filled-in marker unchanged.
    if (isTextTyped())
        return;
    const AppSettings &settings = m_services.settings();
    // Both are set together so isTextTyped stays false until the user edits again.
    m_text = m_filledIn = m_question ? settings.BrewQuestion : settings.BrewMessage;
}

void AnnouncementAsker::imgIcon_MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    // Shift and Alt are kept in the mask so that Ctrl together with either of them does not count
    // as Ctrl alone; other modifiers are ignored.
    const Qt::KeyboardModifiers shiftKeys = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (button != Qt::RightButton && shiftKeys != Qt::ControlModifier)
        return;
    m_fakeBoxesVisible = !m_fakeBoxesVisible;
}

void AnnouncementAsker::setFakeYes(bool checked)
{
    m_fakeYes = checked;
    if (checked)
        m_fakeNo = false;
}

void AnnouncementAsker::setFakeNo(bool checked)
{
    m_fakeNo = checked;
    if (checked)
        m_fakeYes = false;
}

qint16 AnnouncementAsker::answerMode() const
{
    // Fake No is tested last and wins if both flags are set.
    qint16 mode = AnnouncementDatagrams::kModeQuestion;
    if (m_fakeYes)
        mode = AnnouncementDatagrams::kModeFakeYes;
    if (m_fakeNo)
        mode = AnnouncementDatagrams::kModeFakeNo;
    return mode;
}

AnnouncementAsker::SendOutcome AnnouncementAsker::cmdSend_Click()
{
    SendOutcome outcome;
    // Blank means empty or spaces only; nothing else changes then, so Send stays enabled.
    if (isBlank(m_text)) {
        outcome.refusedEmpty = true;
        return outcome;
    }
    // From here Send reports disabled and results visible, even if every datagram fails.
    m_sendEnabled = false;
    m_resultsVisible = true;

    const QString own = m_services.LocalIP();
    const qint16 mode = answerMode();
    // Empty entries, as from a doubled or trailing comma, are skipped.
    const QStringList addresses = m_tag.split(u',');
    for (const QString &address : addresses) {
        if (address.isEmpty())
            continue;
        const QString datagram = m_question ? AnnouncementDatagrams::Question(own, m_handle, address, m_text, mode)
                                            : AnnouncementDatagrams::Announcement(own, address, m_text);
        // Only addresses the socket accepted are remembered as asked, so CountAnswer ignores
        // answers from the others.
        if (m_services.SendWinsockData(address, datagram)) {
            if (m_question)
                m_askedAddresses.insert(address);
        } else {
            outcome.failedAddresses.append(address);
        }
        // The history entry is written for every address, also when sending failed.
        m_services.AddHistoryEvent(false, address, m_text);
        // The user wrote to it.
        m_services.actedOn(address);
    }

    AppSettings &settings = m_services.settings();
    // The text becomes the option's last text; only an announcement asks to close the window,
    // while a question stays open for answers.
    if (m_question) {
        settings.BrewQuestion = m_text;
    } else {
        settings.BrewMessage = m_text;
        outcome.closeWindow = true;
    }
    return outcome;
}

bool AnnouncementAsker::CountAnswer(const QString &source, const QString &answer)
{
    // Only the recipients of the question answer, and each of them once: anything
    // else is another copy's guess at the handle or a repeated datagram.
    if (!m_askedAddresses.contains(source) || m_answeredAddresses.contains(source))
        return false;
    m_answeredAddresses.insert(source);

    // Case is ignored, so "YES" counts as yes; any other word, such as "closed", counts as neither
    // but still gets a result line.
    if (answer.compare(AnnouncementDatagrams::kAnswerYes, Qt::CaseInsensitive) == 0)
        ++m_yes;
    else if (answer.compare(AnnouncementDatagrams::kAnswerNo, Qt::CaseInsensitive) == 0)
        ++m_no;
    if (!m_results.isEmpty())
        m_results += QLatin1String("\r\n");
    // The line uses the contact's display name, which is empty for an address that is no contact.
    m_results += m_services.GetNameFromIP(source) + QLatin1String(": ") + answer;
    return true;
}
