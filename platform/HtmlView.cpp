/*
 * Offers each typing key to the window before the view handles it: the view filters the events of
 * itself and of every widget beneath it, including widgets added later, and emits textKeyPressed()
 * for typing keys.
 */
#include "HtmlView.h"

#include <QChildEvent>
#include <QKeyEvent>

#include <algorithm>

bool HtmlView::isTypingKey(const QKeyEvent &key)
{
    // Shift is left out of the test, so a capital letter still counts as typing.
    if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = key.text();
    return !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isPrint(); });
}

HtmlView::HtmlView(QWidget *parent)
    : QWidget(parent)
{
    watchKeys(this);
}

HtmlView::~HtmlView() = default;

void HtmlView::watchKeys(QObject *object)
{
    object->installEventFilter(this);
    for (QObject *child : object->children()) {
        if (child->isWidgetType())
            watchKeys(child);
    }
}

bool HtmlView::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ChildAdded: {
        QObject *child = static_cast<QChildEvent *>(event)->child();
        if (child->isWidgetType())
            watchKeys(child);
        break;
    }
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        if (!isTypingKey(*key))
            break;
        const bool wasAccepted = key->isAccepted();
        // Cleared so that an accept by a receiver shows; the state the event arrived with is put
        // back when nobody took the key.
        key->ignore();
        emit textKeyPressed(key);
        if (key->isAccepted())
            return true;
        key->setAccepted(wasAccepted);
        break;
    }
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}
