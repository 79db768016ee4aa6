#pragma once

#include <QString>

// One open announcement window (the asking side of a question), as the network layer
// reaches it to count the answers. Valid until control goes back to the event loop.
class AnnouncementWindowHandle
{
public:
    virtual ~AnnouncementWindowHandle() = default;

    // The addresses the announcement or question went to, joined by ",".
    virtual QString Tag() const = 0;

    // The three result boxes: the yes count, the no count and the answer lines.
    virtual QString txtYes() const = 0;
    virtual void setTxtYes(const QString &text) = 0;
    virtual QString txtNo() const = 0;
    virtual void setTxtNo(const QString &text) = 0;
    virtual QString txtResults() const = 0;
    virtual void setTxtResults(const QString &text) = 0;

    virtual bool isMinimized() const = 0;
    // Flashes the window's taskbar entry count times.
    virtual void FlashWindowStart(int count) = 0;
};
