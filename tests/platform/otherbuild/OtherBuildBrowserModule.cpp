// A browser module as an earlier build of this very version left it beside the
// program: the program's interface and version, and metadata of another build.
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
