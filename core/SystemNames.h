#pragma once

#include <QString>

// The login name of the user running the program; "" when the system names none.
QString GetCurrentUserLoggedIn();

// The computer's host name; "" when the system names none.
QString GetCurrentComputerName();
