/*
 * Loads the sound module once, on first use, and forwards plays to its two entry points. state()
 * holds the one shared record: the chosen path, whether loading was tried, and the resolved
 * functions. loaded() checks the module's interface, loads it and resolves both entries. It
 * reports each failure and leaves the functions null, so that plays then do nothing.
 */
#include "SoundModule.h"

#include "ModuleInterface.h"
#include "SoundModuleAbi.h"
#include "VarloModuleInterface.h"

#include <QCoreApplication>
#include <QLibrary>

namespace SoundModule {

namespace {

struct ModuleState {
    QString path;
    bool tried = false;
    SoundModuleAbi::PlayFile playFile = nullptr;
    SoundModuleAbi::PlayTone playTone = nullptr;
};

ModuleState &state()
{
    static ModuleState s;
    return s;
}

const ModuleState &loaded()
{
    ModuleState &s = state();
    // Only the first call tries; after a failure, later plays return at once until setModulePath()
    // clears tried.
    if (s.tried)
        return s;
    s.tried = true;
    const ModuleInterface::Module module{SoundModuleAbi::kIid, QStringLiteral(VARLO_SOUND_MODULE_INTERFACE),
                                         QStringLiteral("sound module"), QStringLiteral("Varlo plays no sounds"),
                                         QStringLiteral("to hear its sounds")};
    // A module built against another interface is refused before any of its code is
    // loaded.
    if (const ModuleInterface::Refusal refusal = ModuleInterface::check(modulePath(), module); refusal.refused()) {
        ModuleInterface::report(refusal);
        return s;
    }
    // Kept loaded: sounds may still be playing when the last call returns.
    static QLibrary library;
    library.setFileName(modulePath());
    if (!library.load()) {
        ModuleInterface::report(ModuleInterface::loadFailure(modulePath(), module, library.errorString()));
        return s;
    }
    s.playFile = reinterpret_cast<SoundModuleAbi::PlayFile>(library.resolve(SoundModuleAbi::kPlayFileEntry));
    s.playTone = reinterpret_cast<SoundModuleAbi::PlayTone>(library.resolve(SoundModuleAbi::kPlayToneEntry));
    // Both entries or neither: with one missing, both are cleared so that isLoaded() and the plays
    // agree.
    if (!s.playFile || !s.playTone) {
        s.playFile = nullptr;
        s.playTone = nullptr;
        ModuleInterface::report(
            ModuleInterface::loadFailure(modulePath(), module, QStringLiteral("entry points missing")));
    }
    return s;
}

} // namespace

void playFile(const QString &absolutePath, void (*failed)())
{
    if (const auto play = loaded().playFile)
        play(absolutePath, failed);
}

void playTone(int frequencyHz, int lengthMs, bool (*playable)(int, int, int))
{
    if (const auto play = loaded().playTone)
        play(frequencyHz, lengthMs, playable);
}

bool isLoaded()
{
    // Reads the state without trying to load, so it stays false until a play has run loaded().
    const ModuleState &s = state();
    return s.playFile && s.playTone;
}

QString modulePath()
{
    const ModuleState &s = state();
    if (!s.path.isEmpty())
        return s.path;
    return QCoreApplication::applicationDirPath() + u'/' + QLatin1String(SoundModuleAbi::kFileName);
}

void setModulePath(const QString &path)
{
    ModuleState &s = state();
    s.path = path;
    // A module not found under the old name may be found under the new one.
    if (!isLoaded())
        s.tried = false;
}

} // namespace SoundModule
