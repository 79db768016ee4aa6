#pragma once

#include "AppSettings.h"
#include "NotifierHost.h"

#include <QList>
#include <QPair>

// A main window as the toast sees it, recording the messages it is asked to show.
struct RecordingNotifierHost : NotifierHost {
    bool mustQuit = false;
    AppSettings values;
    QRect trayIcon;
    QList<QPair<QString, bool>> shown; // address, dontActivateMessageWindow

    bool MustQuit() const override { return mustQuit; }
    const AppSettings &settings() const override { return values; }
    void ShowNextMessage(const QString &address, bool dontActivate) override { shown.append({address, dontActivate}); }
    QRect TrayIconGeometry() const override { return trayIcon; }
};
