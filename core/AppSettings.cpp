/*
 * Gives one AppSettings, constructed at the first call and shared by every later call.
 */
#include "AppSettings.h"

AppSettings &appSettings()
{
    static AppSettings instance;
    return instance;
}
