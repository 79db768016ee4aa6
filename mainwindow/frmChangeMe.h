#pragma once

#include "PictureChooser.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <array>
#include <functional>

class HtmlView;
class PreferencesHost;
class PreferencesPrompts;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QScrollBar;
class QStackedWidget;
class QTabBar;

// The preferences window, "Preferences": the own name and picture, every option of
// the section "Me", the message design with a preview, the message font, the speaker
// beep, clearing the history and the sent and received files folders. It works on the
// program-wide settings: opening copies them into the controls, Save copies the
// controls back, stores them and has the program apply them; Cancel, Esc and the close
// box discard every change. Only clearing the history, opening a folder, the test beep
// and the removal of empty picture files act before Save.
//
// The preview's browser view comes from the factory, and only when a design is first
// shown, so the browser engine is not loaded for the other pages.
class frmChangeMe : public QDialog
{
    Q_OBJECT
public:
    using HtmlViewFactory = std::function<HtmlView *(QWidget *parent)>;

    frmChangeMe(PreferencesHost &host, PreferencesPrompts &prompts, HtmlViewFactory viewFactory,
                QWidget *parent = nullptr);
    ~frmChangeMe() override;

    // Selects a tab (1 to 5) as a click on it would.
    void selectTab(int tab);
    // The selected tab, 1 to 5.
    int selectedTab() const;
    void selectSettingsTab(int subTab);

    // Saves and closes; a nick name with characters the peers cannot get is saved only
    // once the user, told which, agrees.
    void cmdSave_Click();
    void cmdCancel_Click();
    void cmdChooseFont_Click();
    void cmdResetFontToDefault_Click();
    void cmdPlay_Click();
    void cmdClearHistory_Click();
    void cmdViewSent_Click();
    void cmdViewReceived_Click();
    void imgMe_Click(int cell);
    void cmboFileNames_Click();
    void HScroll_Change();

    const QString &SelectedImageFile() const { return m_chooser.SelectedImageFile; }
    const QString &SelectedDesign() const { return m_selectedDesign; }
    PictureChooser &chooser() { return m_chooser; }
    // The preview view; null until a design was first previewed.
    HtmlView *WBPreview() const { return m_preview; }

    // The plain-text sample shown for ":Standard Text:".
    static QString sampleText();

    // Controls, by their design names.
    QTabBar *TS = nullptr;
    QStackedWidget *picHolder = nullptr;
    QLineEdit *txtMyName = nullptr;
    QLineEdit *txtFullName = nullptr;
    QLineEdit *txtDepartment = nullptr;
    QLineEdit *txtLocation = nullptr;
    QCheckBox *chkKeepHistory = nullptr;
    QPushButton *cmdClearHistory = nullptr;
    std::array<QLabel *, PictureChooser::kCellCount> imgMe{};
    QFrame *HighLight = nullptr;
    QScrollBar *HScroll = nullptr;
    QComboBox *cmboFileNames = nullptr;
    QTabBar *TSSettings = nullptr;
    QStackedWidget *fraSettings = nullptr;
    QCheckBox *chkSmallIcons = nullptr;
    QCheckBox *chkHorizontal = nullptr;
    QCheckBox *chkHighlightOnRecv = nullptr;
    QCheckBox *chkAlwaysOnTop = nullptr;
    QCheckBox *chkDisplayIcons = nullptr;
    QCheckBox *chkSortAsc = nullptr;
    QCheckBox *chkUseGrouping = nullptr;
    QCheckBox *chkHideOfflineUsers = nullptr;
    QCheckBox *chkMoveOfflineToEnd = nullptr;
    QComboBox *cmboContactLabels = nullptr;
    QCheckBox *chkShowMsgOnRecv = nullptr;
    QCheckBox *chkCloseOnSend = nullptr;
    QCheckBox *chkMinimizeOnSend = nullptr;
    QCheckBox *chkShowNotifier = nullptr;
    QCheckBox *chkMessagesAlwaysOnTop = nullptr;
    QCheckBox *chkSendOnEnter = nullptr;
    QCheckBox *chkTruncateURLs = nullptr;
    QCheckBox *chkAutoHideNotifier = nullptr;
    QCheckBox *chkShowMsgPreviewInNotifier = nullptr;
    QComboBox *cmboUserImageLimit = nullptr;
    QCheckBox *chkShowChatLeaveNotification = nullptr;
    QCheckBox *chkSoundOnlyWhenNoFocused = nullptr;
    QGroupBox *fraChooseFont = nullptr;
    QLabel *lblFont = nullptr;
    QPushButton *cmdChooseFont = nullptr;
    QPushButton *cmdResetFontToDefault = nullptr;
    QCheckBox *chkOffline = nullptr;
    QCheckBox *chkOnline = nullptr;
    QCheckBox *chkMessage = nullptr;
    QCheckBox *chkBeep = nullptr;
    QLineEdit *txtFreq = nullptr;
    QLineEdit *txtLength = nullptr;
    QPushButton *cmdPlay = nullptr;
    QCheckBox *chkShowHideHelp = nullptr;
    QCheckBox *chkAutoStart = nullptr;
    QComboBox *cmboAutoAway = nullptr;
    QListWidget *lstMessages = nullptr;
    QWidget *previewHolder = nullptr;
    QPlainTextEdit *txtMessage = nullptr;
    QPushButton *cmdViewSent = nullptr;
    QPushButton *cmdViewReceived = nullptr;
    QLabel *lblSentCount = nullptr;
    QLabel *lblSentSize = nullptr;
    QLabel *lblReceivedCount = nullptr;
    QLabel *lblReceivedSize = nullptr;
    QPushButton *cmdSave = nullptr;
    QPushButton *cmdCancel = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Stores every control's value, applies and saves the settings, closes the window.
    void saveAndClose();
    void buildControls();
    QWidget *buildPersonalPage();
    QWidget *buildImagePage();
    QWidget *buildSettingsPage();
    QWidget *buildAppearancePage();
    QWidget *buildFilesPage();
    QCheckBox *addCheck(QWidget *parent, const char *name, const QString &text);

    void LoadSettingsIntoForm();
    void TS_Click();
    void TSSettings_Click();
    void RefreshImageStrip();
    void showStrip(const PictureChooser::Strip &strip);
    void showPickedName();
    void FillDesignList();
    void lstMessages_Click();
    void blankPreview();
    void ShowFolderInfo(const QString &folderName, const QString &folderPath, QLabel *countLabel, QLabel *sizeLabel,
                        QPushButton *viewButton);
    void setFontLabel(const QString &name, qint16 size, qint32 colour);
    static QString filesFolder(const QString &name);

    PreferencesHost &m_host;
    PreferencesPrompts &m_prompts;
    HtmlViewFactory m_viewFactory;
    HtmlView *m_preview = nullptr;
    PictureChooser m_chooser;
    QString m_selectedDesign;
    bool m_isLoading = false;
    // The label's font as Save stores it.
    QString m_fontName;
    qint16 m_fontSize = 10;
    qint32 m_fontColour = 0;
};
