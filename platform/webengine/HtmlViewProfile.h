#pragma once

class QWebEngineProfile;

// The browser profile every view shares: kept in memory only (no cache, cookies or
// storage on disk), with the command scheme's handler, the remote-address guard and
// every feature the views do not need switched off.
class HtmlViewProfile
{
public:
    // Created on first use, owned by the application object.
    static QWebEngineProfile *shared();
};
