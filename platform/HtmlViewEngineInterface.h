#pragma once

#include <QtPlugin>

class HtmlView;
class QString;
class QWidget;

// What the browser-engine module offers the program: views on the engine. The module
// is built with the program and is refused by another build of it (ModuleBuild), since
// the views it makes derive from the program's own HtmlView.
class HtmlViewEngineInterface
{
public:
    virtual ~HtmlViewEngineInterface() = default;

    // A view whose pages may read local files only inside allowedRoot.
    virtual HtmlView *createView(const QString &allowedRoot, QWidget *parent) = 0;
};

#define VarloHtmlViewEngineInterface_iid "org.orvane.Varlo.HtmlViewEngine/1"
Q_DECLARE_INTERFACE(HtmlViewEngineInterface, VarloHtmlViewEngineInterface_iid)
