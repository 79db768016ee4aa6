#pragma once

#include <QString>
#include <QWidget>

class HtmlView;
struct AppSettings;

// The emoticon picker of a message window: a page with one cell per emoticon, shown
// in place of the conversation view. A click on a picture hands its code over
// through emoteChosen(). The page is written to the data folder's "Emotes" folder
// under a name of the window's own and used again while the folder is unchanged; it
// is deleted when the picker goes.
class EmotePicker : public QWidget
{
    Q_OBJECT
public:
    // view: the HTML view the page is shown in (taken over as a child); pageId: a
    // number that tells this window's page from the other windows'.
    EmotePicker(HtmlView *view, AppSettings &settings, const QString &pageId, QWidget *parent = nullptr);
    ~EmotePicker() override;

    // Show: the page is built when needed and loaded; the picker becomes visible and
    // shown() follows once the page is ready. Hide: hidden at once.
    void ShowEmotesWindow(bool show);

    // The native path of the page of a window.
    static QString pagePath(const QString &pageId);
    HtmlView *view() const { return m_view; }

signals:
    void emoteChosen(const QString &code);
    void shown();
    // A refusal the window shows in a message box.
    void warning(const QString &text);

private:
    void onReady(bool ok);
    void onNavigationRequested(const QString &url);

    HtmlView *m_view;
    AppSettings &m_settings;
    QString m_pageId;
    bool m_showing = false;
};
