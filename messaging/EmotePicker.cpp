/*
 * Hosts the emoticon picker page in an HTML view. ShowEmotesWindow builds or reuses the page file
 * and starts loading it, and onReady makes the widget visible only if a show is still wanted when
 * loading ends. Navigation to an emote command is passed on as emoteChosen.
 */
#include "EmotePicker.h"

#include "AppSettings.h"
#include "EmoteFolder.h"
#include "EmotePickerPage.h"
#include "HtmlCommand.h"
#include "HtmlView.h"

#include <QFile>
#include <QVBoxLayout>

EmotePicker::EmotePicker(HtmlView *view, AppSettings &settings, const QString &pageId, QWidget *parent)
    : QWidget(parent),
      m_view(view),
      m_settings(settings),
      m_pageId(pageId)
{
    // With zero margins the view fills the whole picker.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    setFocusProxy(m_view);
    // The picker starts hidden; only onReady after a show request makes it visible.
    hide();
    connect(m_view, &HtmlView::ready, this, &EmotePicker::onReady);
    connect(m_view, &HtmlView::navigationRequested, this, &EmotePicker::onNavigationRequested);
}

EmotePicker::~EmotePicker()
{
    // Each window has its own pageId, so this removes only this window's page and leaves the
    // others' pages in place.
    QFile::remove(pagePath(m_pageId));
}

QString EmotePicker::pagePath(const QString &pageId)
{
    return EmoteFolder::folderPath() + QLatin1String("previewtemp") + pageId + QLatin1String(".html");
}

void EmotePicker::ShowEmotesWindow(bool show)
{
    // Clearing m_showing means a load that finishes after the hide does not show the picker again.
    if (!show) {
        m_showing = false;
        hide();
        return;
    }
    const QString path = pagePath(m_pageId);
    switch (EmotePickerPage::BuildEmotesPreviewPage(path, m_settings.LastEmoteFileCount)) {
    case EmotePickerPage::BuildResult::Written:
    case EmotePickerPage::BuildResult::Reused: break;
    case EmotePickerPage::BuildResult::TemplateMissing:
        // The page that may be there from before is still shown.
        emit warning(EmotePickerPage::kTemplateMissingText);
        break;
    case EmotePickerPage::BuildResult::ListMissing:
    // In these cases nothing is loaded, m_showing keeps its old value and no signal is emitted.
    case EmotePickerPage::BuildResult::WriteFailed: return;
    }
    m_showing = true;
    m_view->load(QUrl::fromLocalFile(path));
}

void EmotePicker::onReady(bool ok)
{
    // The load result is not checked: a failed load still shows the picker and emits shown().
    Q_UNUSED(ok);
    if (!m_showing)
        return;
    show();
    emit shown();
}

void EmotePicker::onNavigationRequested(const QString &url)
{
    const HtmlCommand command = HtmlCommand::parse(url);
    if (command.kind == HtmlCommand::Emote)
        emit emoteChosen(command.argument);
}
