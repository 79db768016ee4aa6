#include "VarloSchemeHandler.h"

#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

VarloSchemeHandler::VarloSchemeHandler(QObject *parent)
    : QWebEngineUrlSchemeHandler(parent)
{
}

void VarloSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
}

void registerVarloUrlScheme()
{
    if (!QWebEngineUrlScheme::schemeByName(VarloSchemeHandler::kScheme).name().isEmpty())
        return;
    // A path syntax keeps the address as written: the command word is not taken for a
    // host name, and characters outside ASCII are escaped as UTF-8.
    QWebEngineUrlScheme scheme(VarloSchemeHandler::kScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    scheme.setFlags(QWebEngineUrlScheme::LocalScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
}
