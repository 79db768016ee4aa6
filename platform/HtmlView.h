#pragma once

#include <QPoint>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>

class QColor;
class QKeyEvent;

// A browser area that shows one HTML document and lets its window work on that
// document by element id: the conversation view of a message window, the emoticon
// picker and the design preview. The document is not ready at once: operations given
// before ready() wait and then run in the order they were given; operations given
// later run in that order too. Reads answer through a callback, always after the
// call returns. An operation on an element that does not exist does nothing.
//
// The area never leaves its document on its own: every navigation the page asks for
// (a link, a button's script, a form, a refresh) is cancelled and handed to the
// window through navigationRequested() or newWindowRequested(); only load() and
// setHtml() change the document.
class HtmlView : public QWidget
{
    Q_OBJECT
public:
    enum class Position { BeforeBegin, AfterBegin, BeforeEnd, AfterEnd };
    enum class ScrollFollow { None, IfAtBottom };

    // The id that addresses the document body, which has no id of its own.
    static inline const QString BodyElement = QString();

    explicit HtmlView(QWidget *parent = nullptr);
    ~HtmlView() override;

    // Opens a page (a file: URL inside the view's folder, or about:blank); the
    // document is ready once ready() has been emitted for it.
    virtual void load(const QUrl &url) = 0;
    // Shows the markup as a page whose relative addresses resolve against baseUrl.
    virtual void setHtml(const QString &html, const QUrl &baseUrl) = 0;
    virtual bool isReady() const = 0;

    // Parses the markup in place next to or inside the element. With IfAtBottom the
    // view follows the content: a view at the bottom stays at the bottom as this and
    // later content comes in and is laid out (pictures that load late, a long text, a
    // smaller view, content taken out above), until the reader moves it up; back at the
    // bottom (by the reader or scrollToBottom()) it follows again. Without it the view
    // stays where it is, and a view that followed is left behind by content that reaches
    // below it. An implementation may move the view when it draws the page next, as long
    // as every read of the scroll state sees the view as it will be.
    virtual void insertAdjacentHtml(const QString &id, Position position, const QString &html,
                                    ScrollFollow follow = ScrollFollow::None) = 0;
    // The element's inner markup as the browser writes it (lower-case tag names, quoted
    // attribute values, implied elements added); a null string when there is none.
    virtual void innerHtml(const QString &id, std::function<void(const QString &)> done) = 0;
    virtual void setInnerHtml(const QString &id, const QString &html) = 0;
    // Takes the element, with everything inside it, out of the document; the body stays.
    virtual void removeElement(const QString &id) = 0;
    // The attribute's value; a null string when the element or attribute is missing.
    virtual void attribute(const QString &id, const QString &name, std::function<void(const QString &)> done) = 0;
    virtual void setAttribute(const QString &id, const QString &name, const QString &value) = 0;
    virtual void removeAttribute(const QString &id, const QString &name) = 0;
    // One property of the element's inline style, in CSS names ("width", "font-family").
    virtual void setStyleProperty(const QString &id, const QString &property, const QString &value) = 0;
    // The message font: font family, size and colour of the first two rules of the
    // document's first non-empty style sheet, then font family and colour of the body.
    virtual void setDocumentFont(const QString &family, qreal pointSize, const QColor &color) = 0;

    // The page is behind: operations given wait for it to take in what it was given
    // before (they still run, in order). A window may give less meanwhile (the newest of
    // what came), and hears caughtUp() once nothing waits.
    virtual bool isBehind() const { return false; }

    // True when the view shows the end of the document (or the document is shorter
    // than the view).
    virtual void isScrolledToBottom(std::function<void(bool)> done) = 0;
    // Shows the end of the document; a view that follows content follows again.
    virtual void scrollToBottom() = 0;

    // The edit commands of the view's menu, done by the browser itself.
    virtual void copySelection() = 0;
    virtual void selectAll() = 0;

signals:
    // The document of the last load() or setHtml() can be worked on; ok is false when
    // the page could not be loaded (an empty document then stands in its place).
    void ready(bool ok);
    // Nothing given waits any more (see isBehind()).
    void caughtUp();
    // The page asked to go to url and was stopped. A varlo: command arrives with every
    // percent escape decoded, so its argument is exactly the text the page put there;
    // any other address arrives as the page gave it, encoded, ready to be opened.
    void navigationRequested(const QString &url);
    // A link meant for a new window (target="_blank"); the address as above.
    void newWindowRequested(const QString &url);
    // The right mouse button was used over the view; the browser's own menu is not shown.
    void contextMenuRequested(const QPoint &globalPos);
    // A key that types text (printable characters, no Ctrl, Alt or Meta) was pressed
    // while the view had the keyboard, before the view saw it. A receiver that takes
    // the key accepts the event, and the view then leaves it alone.
    void textKeyPressed(QKeyEvent *event);

public:
    // A key that types text: printable characters, without Ctrl, Alt or Meta.
    static bool isTypingKey(const QKeyEvent &key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Watches the widget and, as they come, its child widgets (the browser engine
    // makes the widget that has the keyboard only once it draws).
    void watchKeys(QObject *object);
};
