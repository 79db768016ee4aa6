/*
 * Stands in for an HTML view by recording each call as an Operation and replaying it on an
 * in-memory document. Calls that touch the document go through give(). Before the view is ready,
 * give() queues them; simulateReady() then sets the body, runs the queue in call order and emits
 * ready(). Answers to queries go through answer(). It delivers them at once when m_answersAtOnce
 * is set, and otherwise holds them until deliverAnswers(). load() and setHtml() make the view not
 * ready again and empty the document; operationLog() renders the record as text.
 */
#include "RecordingHtmlView.h"

#include <QColor>

namespace {

// Spells a position as the log shows it; a value outside the four cases gives an empty string.
QString positionName(HtmlView::Position position)
{
    switch (position) {
    case HtmlView::Position::BeforeBegin: return QStringLiteral("beforeBegin");
    case HtmlView::Position::AfterBegin: return QStringLiteral("afterBegin");
    case HtmlView::Position::BeforeEnd: return QStringLiteral("beforeEnd");
    case HtmlView::Position::AfterEnd: return QStringLiteral("afterEnd");
    }
    return {};
}

} // namespace

QString RecordingHtmlView::Operation::toString() const
{
    // An empty id addresses the body, which is shown as (body).
    const QString element = id.isEmpty() ? QStringLiteral("(body)") : id;
    switch (kind) {
    case Load: return QStringLiteral("load ") + url.toString();
    case SetHtml: return QStringLiteral("setHtml ") + url.toString() + u' ' + value;
    // For id log, AfterEnd, IfAtBottom and <p>x</p> this gives "insertAdjacentHtml log afterEnd
    // follow <p>x</p>"; without following, a single space takes the word's place.
    case InsertAdjacentHtml:
        return QStringLiteral("insertAdjacentHtml ") + element + u' ' + positionName(position)
            + (follow == ScrollFollow::IfAtBottom ? QStringLiteral(" follow ") : QStringLiteral(" "))
            + value;
    case InnerHtml: return QStringLiteral("innerHtml ") + element;
    case SetInnerHtml: return QStringLiteral("setInnerHtml ") + element + u' ' + value;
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

// The operation is logged at call time, marked as coming before readiness or not, so the log keeps
// call order even for work that runs later.
void RecordingHtmlView::give(Operation operation, std::function<void()> apply)
{
    operation.beforeReady = !m_ready;
    m_operations.append(operation);
    if (m_ready)
        apply();
    else
        m_waiting.append(std::move(apply));
}

void RecordingHtmlView::answer(std::function<void()> deliver)
{
    if (m_answersAtOnce)
        deliver();
    else
        m_answers.append(std::move(deliver));
}

void RecordingHtmlView::deliverAnswers()
{
    // Held replies run oldest first; one that holds back a further reply is run in the same pass,
    // since the loop checks the list each time round.
    while (!m_answers.isEmpty())
        m_answers.takeFirst()();
}

void RecordingHtmlView::simulateReady(const QString &bodyHtml, bool ok)
{
    m_document.setBodyHtml(bodyHtml);
    m_ready = true;
    // The queue is taken out before it runs. Work applied now sees m_ready true, so any call it
    // makes applies at once instead of joining the list being walked.
    const auto waiting = std::exchange(m_waiting, {});
    for (const auto &apply : waiting)
        apply();
    // ready() comes after the queued work, so a listener already sees the replayed document.
    emit ready(ok);
}

void RecordingHtmlView::load(const QUrl &url)
{
    Operation op;
    op.kind = Operation::Load;
    op.url = url;
    op.beforeReady = !m_ready;
    m_operations.append(op);
    // A new page makes the view not ready and empties the document; later calls queue until
    // simulateReady().
    m_ready = false;
    m_document.setBodyHtml(QString());
}

void RecordingHtmlView::setHtml(const QString &html, const QUrl &baseUrl)
{
    Operation op;
    op.kind = Operation::SetHtml;
    op.url = baseUrl;
    op.value = html;
    op.beforeReady = !m_ready;
    m_operations.append(op);
    m_ready = false;
    m_document.setBodyHtml(QString());
}

bool RecordingHtmlView::isReady() const
{
    return m_ready;
}

void RecordingHtmlView::insertAdjacentHtml(const QString &id, Position position, const QString &html,
                                           ScrollFollow follow)
{
    Operation op;
    op.kind = Operation::InsertAdjacentHtml;
    op.id = id;
    op.position = position;
    op.value = html;
    op.follow = follow;
    give(op, [this, id, position, html] { m_document.insertAdjacentHtml(id, position, html); });
}

void RecordingHtmlView::innerHtml(const QString &id, std::function<void(const QString &)> done)
{
    Operation op;
    op.kind = Operation::InnerHtml;
    op.id = id;
    give(op, [this, id, done = std::move(done)] {
        // The markup is read when the work is applied, that is after readiness; only the callback
        // waits for deliverAnswers().
        const QString markup = m_document.innerHtml(id);
        answer([done, markup] {
            // A null callback is allowed and receives nothing.
            if (done)
                done(markup);
        });
    });
}

void RecordingHtmlView::setInnerHtml(const QString &id, const QString &html)
{
    Operation op;
    op.kind = Operation::SetInnerHtml;
    op.id = id;
    op.value = html;
    give(op, [this, id, html] { m_document.setInnerHtml(id, html); });
}

void RecordingHtmlView::attribute(const QString &id, const QString &name,
                                  std::function<void(const QString &)> done)
{
    Operation op;
    op.kind = Operation::Attribute;
    op.id = id;
    op.name = name;
    give(op, [this, id, name, done = std::move(done)] {
        const QString value = m_document.attribute(id, name);
        answer([done, value] {
            if (done)
                done(value);
        });
    });
}

void RecordingHtmlView::setAttribute(const QString &id, const QString &name, const QString &value)
{
    Operation op;
    op.kind = Operation::SetAttribute;
    op.id = id;
    op.name = name;
    op.value = value;
    give(op, [this, id, name, value] { m_document.setAttribute(id, name, value); });
}

void RecordingHtmlView::removeAttribute(const QString &id, const QString &name)
{
    Operation op;
    op.kind = Operation::RemoveAttribute;
    op.id = id;
    op.name = name;
    give(op, [this, id, name] { m_document.removeAttribute(id, name); });
}

void RecordingHtmlView::setStyleProperty(const QString &id, const QString &property,
                                         const QString &value)
{
    Operation op;
    op.kind = Operation::SetStyleProperty;
    op.id = id;
    op.name = property;
    op.value = value;
    give(op, [this, id, property, value] { m_document.setStyleProperty(id, property, value); });
}

void RecordingHtmlView::setDocumentFont(const QString &family, qreal pointSize, const QColor &color)
{
    Operation op;
    op.kind = Operation::SetDocumentFont;
    op.name = family;
    // Size and colour are logged as one value, e.g. 10.5 and red give "10.5pt #FF0000". The empty
    // apply leaves the document unchanged but still takes its place in the queue.
    op.value = QString::number(pointSize) + QStringLiteral("pt ") + color.name(QColor::HexRgb).toUpper();
    give(op, [] {});
}

void RecordingHtmlView::isScrolledToBottom(std::function<void(bool)> done)
{
    Operation op;
    op.kind = Operation::IsScrolledToBottom;
    give(op, [this, done = std::move(done)] {
        // m_atBottom is read when the work is applied, so a scrollToBottom() queued before this
        // call already counts.
        const bool atBottom = m_atBottom;
        answer([done, atBottom] {
            if (done)
                done(atBottom);
        });
    });
}

void RecordingHtmlView::scrollToBottom()
{
    Operation op;
    op.kind = Operation::ScrollToBottom;
    give(op, [this] { m_atBottom = true; });
}

void RecordingHtmlView::copySelection()
{
    Operation op;
    op.kind = Operation::CopySelection;
    op.beforeReady = !m_ready;
    m_operations.append(op);
}

void RecordingHtmlView::selectAll()
{
    Operation op;
    op.kind = Operation::SelectAll;
    // Only logged, at once; it never waits for readiness and changes nothing in the document.
    op.beforeReady = !m_ready;
    m_operations.append(op);
}
