// A sound module as an earlier build of this very version left it beside the
// program: the entry points, a version function that names this version, and
// metadata of another build.
#include <QObject>
#include <QString>

class OtherBuildSoundModule : public QObject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.orvane.Varlo.SoundModule/1" FILE "OtherBuild.json")
};

extern "C" {

Q_DECL_EXPORT const char *varloSoundModuleVersion()
{
    return VARLO_VERSION_TEXT;
}

Q_DECL_EXPORT void varloSoundPlayFile(const QString &, void (*)())
{
}

Q_DECL_EXPORT void varloSoundPlayTone(int, int, bool (*)(int, int, int))
{
}

} // extern "C"

#include "OtherBuildSoundModule.moc"
