#pragma once

#include "NetworkPrompts.h"

#include <QPointer>

class QWidget;

// The network layer's message boxes as QMessageBox, owned by the given window.
class MessageBoxPrompts : public NetworkPrompts
{
public:
    explicit MessageBoxPrompts(QWidget *owner = nullptr);

    void ShowInformation(const QString &title, const QString &text) override;
    bool AskAfterError(const QString &title, const QString &text) override;
    bool AskQuestion(const QString &title, const QString &text) override;

private:
    QPointer<QWidget> m_owner;
};
