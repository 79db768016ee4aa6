#pragma once

#include <QRect>
#include <QString>

struct AppSettings;

// What the toast needs of the main window. The main window implements it; tests put
// a recording fake in its place.
class NotifierHost
{
public:
    virtual ~NotifierHost() = default;

    // The exit flag: a slide that ticks once it is set closes the toast at once.
    virtual bool MustQuit() const = 0;
    // The program's settings; with AutoHideNotifier the toast slides back after its
    // display time.
    virtual const AppSettings &settings() const = 0;
    // Shows the waiting messages of that sender (a click on the toast).
    virtual void ShowNextMessage(const QString &address, bool dontActivateMessageWindow) = 0;
    // The tray icon's rectangle in global screen pixels; an empty rectangle when the
    // tray cannot tell (the toast then sits at the right end of the screen).
    virtual QRect TrayIconGeometry() const = 0;
};
