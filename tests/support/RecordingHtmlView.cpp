/*
 * Implements an HtmlView that logs each operation and applies it to an in-memory document instead
 * of a browser. Each call is recorded with whether the view was ready. Edits and reads made before
 * readiness wait in m_waiting and run in call order when simulateReady marks the view ready, while
 * load and setHtml clear readiness and the body again. A read takes its value when applied but
 * hands it on through answer, which delivers at once or queues until deliverAnswers, so tests can
 * hold replies back. operationLog turns the record into one line per operation.
 */
#include "RecordingHtmlView.h"

#include <QColor>

namespace {

QString positionName(HtmlView::Position position)
{
    switch (position) {
    case HtmlView::Position::BeforeBegin: return QStringLiteral("beforeBegin");
    case HtmlView::Position::AfterBegin: return QStringLiteral("afterBegin");
    case HtmlView::Position::BeforeEnd: return QStringLiteral("beforeEnd");
    case HtmlView::Position::AfterEnd: return QStringLiteral("afterEnd");
    }
    // Reached only for a value outside the four named positions.
    return {};
}

} // namespace

QString RecordingHtmlView::Operation::toString() const
{
    // An empty id means the body and is logged as "(body)".
    const QString element = id.isEmpty() ? QStringLiteral("(body)") : id;
    switch (kind) {
    case Load: return QStringLiteral("load ") + url.toString();
    case SetHtml: return QStringLiteral("setHtml ") + url.toString() + u' ' + value;
    case InsertAdjacentHtml:
        // Only IfAtBottom adds the word, giving "insertAdjacentHtml chat beforeEnd follow
        // <p>x</p>"; otherwise a single space separates position and html.
        return QStringLiteral("insertAdjacentHtml ") + element + u' ' + positionName(position)
            + (follow == ScrollFollow::IfAtBottom ? QStringLiteral(" follow ") : QStringLiteral(" ")) + value;
    case InnerHtml: return QStringLiteral("innerHtml ") + element;
    case SetInnerHtml: return QStringLiteral("setInnerHtml ") + element + u' ' + value;
    case RemoveElement: return QStringLiteral("removeElement ") + element;
    case Attribute: return QStringLiteral("attribute ") + element + u' ' + name;
    case SetAttribute: return QStringLiteral("setAttribute ") + element + u' ' + name + u'=' + value;
    case RemoveAttribute: return QStringLiteral("removeAttribute ") + element + u' ' + name;
    case SetStyleProperty:
        return QStringLiteral("setStyleProperty ") + element + u' ' + name + QStringLiteral(": ") + value;
    case SetDocumentFont: return QStringLiteral("setDocumentFont ") + name + u' ' + value;
    case IsScrolledToBottom: return QStringLiteral("isScrolledToBottom");
    case ScrollToBottom: return QStringLiteral("scrollToBottom");
    case CopySelection: return QStringLiteral("copySelection");
    case SelectAll: return QStringLiteral("selectAll");
    }
    return {};
}

RecordingHtmlView::RecordingHtmlView(QWidget *parent)
    : HtmlView(parent)
{
}

RecordingHtmlView::~RecordingHtmlView() = default;

QStringList RecordingHtmlView::operationLog() const
{
    QStringList log;
    for (const Operation &op : m_operations)
        log << op.toString();
    return log;
}

void RecordingHtmlView::give(Operation operation, std::function<void()> apply)
{
    // Recording comes first, so beforeReady reflects the state at call time even when the step
    // runs later.
    record(operation);
    if (m_ready)
        apply();
    else
        m_waiting.append(std::move(apply));
}

void RecordingHtmlView::answer(std::function<void()> deliver)
{
    // With m_answersAtOnce off, callbacks wait for deliverAnswers in the order their reads ran.
    if (m_answersAtOnce)
        deliver();
    else
        m_answers.append(std::move(deliver));
}

void RecordingHtmlView::deliverAnswers()
{
    // Taking one at a time means an answer queued by a callback is delivered in the same loop.
    while (!m_answers.isEmpty())
        m_answers.takeFirst()();
}

void RecordingHtmlView::simulateReady(const QString &bodyHtml, bool ok)
{
    // The body is set before the waiting steps run, so they act on the new document.
    m_document.setBodyHtml(bodyHtml);
    m_ready = true;
    // The list is emptied before running; since m_ready is already true, any call made meanwhile
    // runs at once instead of joining it. ready is emitted only after all waiting steps ran.
    const auto waiting = std::exchange(m_waiting, {});
    for (const auto &apply : waiting)
        apply();
    emit ready(ok);
}

void RecordingHtmlView::record(Operation operation)
{
    operation.beforeReady = !m_ready;
    m_operations.append(operation);
}

void RecordingHtmlView::load(const QUrl &url)
{
    Operation op = operation(Operation::Load);
    op.url = url;
    record(op);
    // After a load, later calls wait again until the next simulateReady, and the body is empty
    // until then.
    m_ready = false;
    m_document.setBodyHtml(QString());
}

void RecordingHtmlView::setHtml(const QString &html, const QUrl &baseUrl)
{
    Operation op = operation(Operation::SetHtml, QString(), QString(), html);
    op.url = baseUrl;
    record(op);
    m_ready = false;
    m_document.setBodyHtml(QString());
}

bool RecordingHtmlView::isReady() const
{
    return m_ready;
}

RecordingHtmlView::Operation RecordingHtmlView::operation(Operation::Kind kind, const QString &id, const QString &name,
                                                          const QString &value)
{
    Operation op;
    op.kind = kind;
    op.id = id;
    op.name = name;
    op.value = value;
    return op;
}

template <typename T>
void RecordingHtmlView::giveRead(Operation op, std::function<T()> read, std::function<void(const T &)> done)
{
    give(op, [this, read = std::move(read), done = std::move(done)] {
        // The value is read when the step is applied, so edits made before deliverAnswers do not
        // change an answer already taken.
        const T value = read();
        answer([done, value] {
            // A null callback is allowed; the read is still logged and applied.
            if (done)
                done(value);
        });
    });
}

void RecordingHtmlView::insertAdjacentHtml(const QString &id, Position position, const QString &html,
                                           ScrollFollow follow)
{
    Operation op = operation(Operation::InsertAdjacentHtml, id, QString(), html);
    op.position = position;
    op.follow = follow;
    give(op, [this, id, position, html] { m_document.insertAdjacentHtml(id, position, html); });
}

void RecordingHtmlView::innerHtml(const QString &id, std::function<void(const QString &)> done)
{
    giveRead<QString>(
        operation(Operation::InnerHtml, id), [this, id] { return m_document.innerHtml(id); }, std::move(done));
}

void RecordingHtmlView::setInnerHtml(const QString &id, const QString &html)
{
    give(operation(Operation::SetInnerHtml, id, QString(), html),
         [this, id, html] { m_document.setInnerHtml(id, html); });
}

void RecordingHtmlView::removeElement(const QString &id)
{
    give(operation(Operation::RemoveElement, id), [this, id] { m_document.removeElement(id); });
}

void RecordingHtmlView::attribute(const QString &id, const QString &name, std::function<void(const QString &)> done)
{
    giveRead<QString>(
        operation(Operation::Attribute, id, name), [this, id, name] { return m_document.attribute(id, name); },
        std::move(done));
}

void RecordingHtmlView::setAttribute(const QString &id, const QString &name, const QString &value)
{
    give(operation(Operation::SetAttribute, id, name, value),
         [this, id, name, value] { m_document.setAttribute(id, name, value); });
}

void RecordingHtmlView::removeAttribute(const QString &id, const QString &name)
{
    give(operation(Operation::RemoveAttribute, id, name), [this, id, name] { m_document.removeAttribute(id, name); });
}

void RecordingHtmlView::setStyleProperty(const QString &id, const QString &property, const QString &value)
{
    give(operation(Operation::SetStyleProperty, id, property, value),
         [this, id, property, value] { m_document.setStyleProperty(id, property, value); });
}

void RecordingHtmlView::setDocumentFont(const QString &family, qreal pointSize, const QColor &color)
{
    // The font is only logged, as e.g. "12pt #FF0000": QString::number drops a zero fraction and
    // the colour is uppercased; nothing changes the document.
    give(operation(Operation::SetDocumentFont, QString(), family,
                   QString::number(pointSize) + QStringLiteral("pt ") + color.name(QColor::HexRgb).toUpper()),
         [] {});
}

void RecordingHtmlView::isScrolledToBottom(std::function<void(bool)> done)
{
    // Adapts the bool callback to the const bool& form giveRead takes; a null callback stays null.
    std::function<void(const bool &)> answerDone;
    if (done)
        answerDone = [done = std::move(done)](const bool &atBottom) { done(atBottom); };
    giveRead<bool>(
        operation(Operation::IsScrolledToBottom), [this] { return m_atBottom; }, std::move(answerDone));
}

void RecordingHtmlView::scrollToBottom()
{
    // m_atBottom turns true only when the scroll is applied, so before readiness
    // isScrolledToBottom can still answer false.
    give(operation(Operation::ScrollToBottom), [this] { m_atBottom = true; });
}

void RecordingHtmlView::copySelection()
{
    // Copying and selecting are only logged; they never wait for readiness or change the document.
    record(operation(Operation::CopySelection));
}

void RecordingHtmlView::selectAll()
{
    record(operation(Operation::SelectAll));
}
