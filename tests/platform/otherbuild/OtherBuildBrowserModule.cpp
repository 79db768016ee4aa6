// A browser module of this very release whose metadata names another interface than
// the program's, as one built against other forms of the program's classes would.
#include "HtmlViewEngineInterface.h"

#include <QObject>

class OtherBuildBrowserModule : public QObject, public HtmlViewEngineInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VarloHtmlViewEngineInterface_iid FILE "OtherBuild.json")
    Q_INTERFACES(HtmlViewEngineInterface)
public:
    HtmlView *createView(const QString &, QWidget *) override { return nullptr; }
};

#include "OtherBuildBrowserModule.moc"
