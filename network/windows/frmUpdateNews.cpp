/*
 * Shows a window with a numbered, read-only list of the changes in the running version. The
 * constructor builds the widgets and then calls Form_Load, which picks the icon and title and
 * fills the text from ChangeLines through AddNewsLine.
 */
#include "frmUpdateNews.h"

#include "ClientVersion.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

const QString frmUpdateNews::kDesignCaption = QStringLiteral("Update News");

const QStringList &frmUpdateNews::ChangeLines()
{
    // Built once on first call and shared afterwards. Its order is the order of the numbering.
    static const QStringList lines = {
        QStringLiteral("Add: Added option 'Sound only when not focused' to the Settings->Messages Tab"),
        QStringLiteral("Fix: Modified Varlo Startup Registry Path from LocalMachine to CurrentUser"),
        QStringLiteral("Fix: Changed the user directory from My Documents to Application Data"),
        QStringLiteral("Add: Allowed Varlo to run from a Limited profile by storing all History, Images, etc in the "
                       "relevant user directory instead of Program Files"),
        QStringLiteral("Add: User Status Text to message window for Away, Busy, Offline, etc"),
        QStringLiteral("Add: Fix crash when using 'Send message to user' from tray icon"),
        QStringLiteral("Add: Varlo now warns if multiple adapters are found, so that you can choose the correct "
                       "adapter for communications"),
        QStringLiteral("Add: Ability to disable the 'User has left' notifications when a user has left a conversation"),
        QStringLiteral("Add: Support for Groups"),
        QStringLiteral("Fix: Varlo now repositions window on closest monitor, if it was on a monitor that no longer "
                       "exists"),
        QStringLiteral("Fix: Messages not getting sent to users, or users not receiving messages."),
        QStringLiteral("Fix: Change the way the User list tracks users so that duplicates are handled better"),
        QStringLiteral("Fix: Change the Settings window so that the Choose Font window works with XP Themes"),
        QStringLiteral("Fix: Unchecking Always on Top now works correctly when using the Tray Icon"),
        QStringLiteral("Add: You can now minimize Varlo (This means that it is now also visible on the Taskbar)"),
        QStringLiteral("Fix: Now works properly on NT4"),
    };
    return lines;
}

frmUpdateNews::frmUpdateNews(const QString &announcedVersion, QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmUpdateNews"));
    setWindowTitle(kDesignCaption);
    // Closing the window deletes it, so no pointer to it may be used after cmdClose_Click or any
    // other close.
    setAttribute(Qt::WA_DeleteOnClose);

    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    imgIcon = new QLabel(this);
    imgIcon->setObjectName(QStringLiteral("imgIcon"));
    lblInfo = new QLabel(QStringLiteral("What's New in this Version?"), this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    QFont bold = lblInfo->font();
    bold.setBold(true);
    lblInfo->setFont(bold);
    top->addWidget(imgIcon);
    top->addWidget(lblInfo, 1);
    layout->addLayout(top);

    Line1 = new QFrame(this);
    Line1->setObjectName(QStringLiteral("Line1"));
    Line1->setFrameShape(QFrame::HLine);
    Line1->setFrameShadow(QFrame::Sunken);
    layout->addWidget(Line1);

    txtWhatsNew = new QPlainTextEdit(this);
    txtWhatsNew->setObjectName(QStringLiteral("txtWhatsNew"));
    txtWhatsNew->setReadOnly(true);
    layout->addWidget(txtWhatsNew, 1);

    Line2 = new QFrame(this);
    Line2->setObjectName(QStringLiteral("Line2"));
    Line2->setFrameShape(QFrame::HLine);
    Line2->setFrameShadow(QFrame::Sunken);
    layout->addWidget(Line2);

    cmdClose = new QPushButton(QStringLiteral("&Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    layout->addWidget(cmdClose, 0, Qt::AlignRight);
    connect(cmdClose, &QPushButton::clicked, this, &frmUpdateNews::cmdClose_Click);

    resize(480, 400);
    Form_Load(announcedVersion);
}

void frmUpdateNews::Form_Load(const QString &announcedVersion)
{
    // Uses the window's own icon, then the application's icon, and if both are null, the style's
    // information icon, drawn at 32 by 32.
    const QIcon icon = windowIcon().isNull() ? QApplication::windowIcon() : windowIcon();
    const QIcon shown = icon.isNull() ? style()->standardIcon(QStyle::SP_MessageBoxInformation) : icon;
    imgIcon->setPixmap(shown.pixmap(32, 32));
    // Resets the count and both copies of the text, so calling Form_Load again numbers the lines
    // from 1 instead of appending.
    NewsLineCount = 0;
    m_text.clear();
    txtWhatsNew->clear();
    // An announced version of "0.0.0" gives a title built from the running version with " - BETA".
    // For running version 2.1.3, that is "Update News - 2.1.3 - BETA". Any other text is shown as
    // announced.
    if (announcedVersion == QLatin1String("0.0.0")) {
        const VersionNumbers running = RunningVersion();
        setWindowTitle(kDesignCaption + QLatin1String(" - ") + QString::number(running.major) + u'.'
                       + QString::number(running.minor) + u'.' + QString::number(running.revision)
                       + QLatin1String(" - BETA"));
    } else {
        setWindowTitle(kDesignCaption + QLatin1String(" - ") + announcedVersion);
    }
    for (const QString &line : ChangeLines())
        AddNewsLine(line);
}

void frmUpdateNews::AddNewsLine(const QString &line)
{
    ++NewsLineCount;
    // The first line becomes "1. " followed by its text and two CR LF pairs, so each entry is
    // followed by a blank line. newsText() returns this CR LF form.
    m_text += QString::number(NewsLineCount) + QLatin1String(". ") + line + QLatin1String("\r\n\r\n");
    // The text box breaks lines at line feeds.
    txtWhatsNew->setPlainText(QString(m_text).replace(QLatin1String("\r\n"), QLatin1String("\n")));
}

void frmUpdateNews::cmdClose_Click()
{
    close();
}
