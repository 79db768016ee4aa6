#pragma once

#include "HtmlView.h"
#include "HtmlViewDocumentModel.h"

#include <QList>
#include <QStringList>

// An HTML view for tests of window logic: it records every operation in the order it
// was given, applies the document operations to a small document model, and lets the
// test play the browser's part: the document becoming ready, the page asking to
// navigate, the user's right click, the scroll state.
//
// As with the real view, operations given before the document is ready wait and are
// applied, in order, when the test calls simulateReady(). Answers to reads are held
// until the test calls deliverAnswers() (they never arrive inside the call that asked),
// unless setAnswersAtOnce(true) makes them arrive as soon as the read is applied.
class RecordingHtmlView : public HtmlView
{
    Q_OBJECT
public:
    struct Operation {
        enum Kind {
            Load,
            SetHtml,
            InsertAdjacentHtml,
            InnerHtml,
            SetInnerHtml,
            RemoveElement,
            Attribute,
            SetAttribute,
            RemoveAttribute,
            SetStyleProperty,
            SetDocumentFont,
            IsScrolledToBottom,
            ScrollToBottom,
            CopySelection,
            SelectAll,
        };

        Kind kind = Load;
        QString id;    // element id; empty for the body
        QString name;  // attribute or style property; the font family
        QString value; // markup, attribute or property value; the font size and colour
        QUrl url;      // Load and SetHtml
        Position position = Position::BeforeEnd;
        ScrollFollow follow = ScrollFollow::None;
        bool beforeReady = false; // given while the document was not ready

        // One readable line, e.g. "insertAdjacentHtml msg0 afterEnd follow <div>..</div>".
        QString toString() const;
    };

    explicit RecordingHtmlView(QWidget *parent = nullptr);
    ~RecordingHtmlView() override;

    void load(const QUrl &url) override;
    void setHtml(const QString &html, const QUrl &baseUrl) override;
    bool isReady() const override;

    void insertAdjacentHtml(const QString &id, Position position, const QString &html,
                            ScrollFollow follow = ScrollFollow::None) override;
    void innerHtml(const QString &id, std::function<void(const QString &)> done) override;
    void setInnerHtml(const QString &id, const QString &html) override;
    void removeElement(const QString &id) override;
    void attribute(const QString &id, const QString &name, std::function<void(const QString &)> done) override;
    void setAttribute(const QString &id, const QString &name, const QString &value) override;
    void removeAttribute(const QString &id, const QString &name) override;
    void setStyleProperty(const QString &id, const QString &property, const QString &value) override;
    void setDocumentFont(const QString &family, qreal pointSize, const QColor &color) override;

    void isScrolledToBottom(std::function<void(bool)> done) override;
    void scrollToBottom() override;

    void copySelection() override;
    void selectAll() override;

    // What was given, in order.
    const QList<Operation> &operations() const { return m_operations; }
    QStringList operationLog() const;
    void clearOperations() { m_operations.clear(); }

    // The document of the last load becomes ready with this body: waiting operations
    // are applied in order, then ready(ok) is emitted.
    void simulateReady(const QString &bodyHtml = QString(), bool ok = true);
    void simulateNavigation(const QString &url) { emit navigationRequested(url); }
    void simulateNewWindow(const QString &url) { emit newWindowRequested(url); }
    void simulateContextMenu(const QPoint &globalPos) { emit contextMenuRequested(globalPos); }

    // The scroll state the view reports; scrollToBottom() sets it.
    void setScrolledToBottom(bool atBottom) { m_atBottom = atBottom; }
    bool scrolledToBottom() const { return m_atBottom; }

    // Whether the page is behind (isBehind()); setting it back emits caughtUp().
    void setBehind(bool behind)
    {
        m_behind = behind;
        if (!behind)
            emit caughtUp();
    }
    bool isBehind() const override { return m_behind; }

    void setAnswersAtOnce(bool atOnce) { m_answersAtOnce = atOnce; }
    // Hands out the held answers in the order the reads were given, including answers
    // to reads that the callbacks give meanwhile.
    void deliverAnswers();
    qsizetype heldAnswerCount() const { return m_answers.size(); }

    HtmlViewDocumentModel &document() { return m_document; }
    const HtmlViewDocumentModel &document() const { return m_document; }

private:
    static Operation operation(Operation::Kind kind, const QString &id = QString(), const QString &name = QString(),
                               const QString &value = QString());
    void record(Operation operation);
    void give(Operation operation, std::function<void()> apply);
    template <typename T>
    void giveRead(Operation op, std::function<T()> read, std::function<void(const T &)> done);
    void answer(std::function<void()> deliver);

    QList<Operation> m_operations;
    QList<std::function<void()>> m_waiting;
    QList<std::function<void()>> m_answers;
    HtmlViewDocumentModel m_document;
    bool m_ready = false;
    bool m_atBottom = true;
    bool m_answersAtOnce = false;
    bool m_behind = false;
};
