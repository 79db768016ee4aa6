/*
 * Checks that sound and page modules from another build are turned away. Both modules are copied
 * into a temporary folder. Qt warnings are captured through a global handler while a sound is
 * played twice and a view is asked for. The handler is then restored, and the test checks that
 * neither module is loaded or mapped into the process and that each refusal left exactly one
 * warning naming another build.
 */
#include "HtmlView.h"
#include "HtmlViewEngine.h"
#include "SoundModule.h"
#include "mdlPlaySound.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Filled by recordWarning only while that is the installed handler; it is cleared before each
// phase so sound and page warnings are counted apart.
QStringList g_warnings;

void recordWarning(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type == QtWarningMsg)
        g_warnings << text;
}

// Reads this process's Linux memory map, so a module that was refused yet still mapped is caught;
// gives false if the map can't be opened.
bool mapped(const QString &path)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(QFile::encodeName(path));
}

// A module left beside an updated program by an earlier build of the same version: it
// is refused with one line in the log, before any of its code comes in, and the
// program goes on as it does without the module (no page, no sound).
TEST(ModulesOfAnotherBuild, AreRefusedBeforeTheyLoadAndThePlainFormIsUsed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString sound = dir.filePath(QStringLiteral("libvarlo_sound.so"));
    const QString browser = dir.filePath(QStringLiteral("libvarlo_webengine.so"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VARLO_OTHER_BUILD_SOUND_MODULE), sound));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VARLO_OTHER_BUILD_ENGINE_MODULE), browser));
    QFile wave(dir.filePath(QStringLiteral("message.wav")));
    ASSERT_TRUE(wave.open(QIODevice::WriteOnly));
    wave.write("RIFF");
    wave.close();

    g_warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordWarning);
    SoundModule::setModulePath(sound);
    mdlPlaySound::setSoundFolder(dir.path());
    mdlPlaySound::PlaySoundFile(QStringLiteral("message.wav"));
    // Played twice so that a second refusal logging again would break the expected count of one.
    mdlPlaySound::PlaySoundFile(QStringLiteral("message.wav"));
    const QStringList soundWarnings = g_warnings;

    g_warnings.clear();
    HtmlViewEngine::setModulePath(browser);
    const bool available = HtmlViewEngine::isAvailable();
    std::unique_ptr<HtmlView> view(HtmlViewEngine::createView(dir.path()));
    const QStringList browserWarnings = g_warnings;
    // Handler and folder are put back before the checks, since ASSERT_NE below can end the test
    // early.
    qInstallMessageHandler(previous);
    mdlPlaySound::setSoundFolder(QString());

    EXPECT_FALSE(SoundModule::isLoaded());
    EXPECT_FALSE(mapped(sound));
    EXPECT_EQ(soundWarnings.size(), 1) << qPrintable(soundWarnings.join(u'\n'));
    EXPECT_TRUE(soundWarnings.value(0).contains(QLatin1String("another build")));

    EXPECT_FALSE(available);
    EXPECT_FALSE(HtmlViewEngine::isLoaded());
    EXPECT_FALSE(mapped(browser));
    // A view is still handed out without the engine.
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(browserWarnings.size(), 1) << qPrintable(browserWarnings.join(u'\n'));
    EXPECT_TRUE(browserWarnings.value(0).contains(QLatin1String("another build")));
    // The refusal text kept as errorString is the very line that went to the log.
    EXPECT_EQ(HtmlViewEngine::errorString(), browserWarnings.value(0));
}

} // namespace
