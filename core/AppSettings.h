#pragma once

#include <QString>

// The program-wide values that the settings store fills at start-up and writes back
// at exit. Every key of the section "Me" has a member of the same name and type here.
struct AppSettings {
    // Contact-label template: "NickName", "FullName", "FullName - NickName",
    // "NickName (FullName)", "FullName (Department)" or "FullName (Department, Location)".
    QString CustomContactLabel = QStringLiteral("NickName");
};

// The one instance used by the whole program.
AppSettings &appSettings();
