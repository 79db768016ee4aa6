#pragma once

#include "HtmlViewEngineInterface.h"

#include <QObject>

// The browser-engine module's entry: the program loads it when the first view is
// asked for and makes every view through it.
class WebEngineHtmlViewPlugin : public QObject, public HtmlViewEngineInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VarloHtmlViewEngineInterface_iid FILE "VarloBrowserModule.json")
    Q_INTERFACES(HtmlViewEngineInterface)
public:
    WebEngineHtmlViewPlugin();

    HtmlView *createView(const QString &allowedRoot, QWidget *parent) override;
};
