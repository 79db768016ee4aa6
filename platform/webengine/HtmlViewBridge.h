#pragma once

#include <QObject>
#include <QString>

// The way between a view and the script of its own that every page of the view gets
// (in the view's script world, out of the page's reach): the view hands it document
// operations, in order, as operation(); the script says once that it listens, through
// ready(), and answers reads through answer(). The operations travel as messages,
// not as scripts: the engine keeps the source of every script it is given to run for
// as long as the page lives, so a page that takes in message after message as scripts
// grows with every message, even after the message has left the page.
class HtmlViewBridge : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    // body: the body of a function of the one argument "a", the array the text
    // arguments holds as JSON; an empty body: arguments is a script, run as it is.
    // id: 0, or the number the answer comes back with.
    void operation(int id, const QString &body, const QString &arguments);

    // For the view.
    void listening();
    void answered(int id, const QString &result);

public slots:
    // Called by the page's script of the view.
    void ready() { emit listening(); }
    // result: JSON, an array holding the value of the operation.
    void answer(int id, const QString &result) { emit answered(id, result); }
};
