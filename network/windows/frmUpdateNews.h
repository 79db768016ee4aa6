#pragma once

#include <QWidget>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// "Update News": the numbered list of what changed in the running version. Shown,
// not modal, when a new version has unpacked its resources and from the main menu.
class frmUpdateNews : public QWidget
{
    Q_OBJECT
public:
    static const QString kDesignCaption;

    // announcedVersion: the version text the presence messages announce.
    explicit frmUpdateNews(const QString &announcedVersion, QWidget *parent = nullptr);

    void Form_Load(const QString &announcedVersion);
    void AddNewsLine(const QString &line);
    void cmdClose_Click();

    // The change lines of this version, in order.
    static const QStringList &ChangeLines();

    QLabel *lblInfo = nullptr;
    QLabel *imgIcon = nullptr;
    QPlainTextEdit *txtWhatsNew = nullptr;
    QPushButton *cmdClose = nullptr;
    QFrame *Line1 = nullptr;
    QFrame *Line2 = nullptr;
    qint16 NewsLineCount = 0;

    // The text of the box, lines separated by CR LF.
    const QString &newsText() const { return m_text; }

private:
    QString m_text;
};
