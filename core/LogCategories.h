#pragma once

#include <QByteArrayView>
#include <QLoggingCategory>
#include <QString>

// The trace categories, one per subsystem. Their debug level is off unless switched on
// with QT_LOGGING_RULES (for example QT_LOGGING_RULES="varlo.*.debug=true"); warnings
// and above are on. qCDebug builds its message only when the category is on, so a
// trace point costs one check of a flag while it is off.
//
// A trace never carries what a user would not want in a log file: no keys or
// passwords, no message text and no file contents (a datagram is traced by its command
// and size).
Q_DECLARE_LOGGING_CATEGORY(lcNetwork)  // varlo.network: sockets, queues, datagrams, presence, messages
Q_DECLARE_LOGGING_CATEGORY(lcTransfer) // varlo.transfer: file offers and pieces, pictures, the idle helper
Q_DECLARE_LOGGING_CATEGORY(lcContacts) // varlo.contacts: contact list exchange
Q_DECLARE_LOGGING_CATEGORY(lcUpdate)   // varlo.update: self-update downloads and restart
Q_DECLARE_LOGGING_CATEGORY(lcHistory)  // varlo.history: history and message files
Q_DECLARE_LOGGING_CATEGORY(lcIdle)     // varlo.idle: idle-time detection
Q_DECLARE_LOGGING_CATEGORY(lcUi)       // varlo.ui: windows, start and end of the program

namespace LogCategories {

// A datagram as a trace shows it: its command and its size, never its fields.
QString datagramSummary(QByteArrayView datagram);

} // namespace LogCategories
