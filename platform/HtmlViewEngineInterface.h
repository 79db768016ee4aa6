#pragma once

#include <QtPlugin>

class HtmlView;
class QString;
class QWidget;

// What the browser-engine module offers the program: views on the engine. The views it
// makes derive from the program's own HtmlView, so a module built against another form
// of that class, or of this one, is refused (see ModuleInterface).
class HtmlViewEngineInterface
{
public:
    virtual ~HtmlViewEngineInterface() = default;

    // A view whose pages may read local files only inside allowedRoot.
    virtual HtmlView *createView(const QString &allowedRoot, QWidget *parent) = 0;
};

#define VarloHtmlViewEngineInterface_iid "org.orvane.Varlo.HtmlViewEngine/1"
Q_DECLARE_INTERFACE(HtmlViewEngineInterface, VarloHtmlViewEngineInterface_iid)
