// A sound module of this very release with the entry points, whose metadata names
// another interface than the program's, as one built against another form of the
// entry points would.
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
