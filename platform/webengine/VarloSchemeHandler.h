#pragma once

#include <QWebEngineUrlSchemeHandler>

// The scheme of the in-page commands ("varlo://accept/?name"). Pages never load
// anything from it: the views stop every navigation to it and hand the address to
// their window, and a request that still reaches this handler (a picture, say) is
// refused.
class VarloSchemeHandler : public QWebEngineUrlSchemeHandler
{
    Q_OBJECT
public:
    static constexpr char kScheme[] = "varlo";

    explicit VarloSchemeHandler(QObject *parent = nullptr);

    void requestStarted(QWebEngineUrlRequestJob *job) override;
};

// Declares the scheme to the browser engine. Must run before the engine's first
// profile is made; only then do navigations that a page's script starts towards the
// scheme reach the views.
void registerVarloUrlScheme();
