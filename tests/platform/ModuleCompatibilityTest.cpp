/*
 * Checks how the sound and browser modules are accepted or refused when they sit in a program
 * folder. Each scenario builds a temporary folder with ProgramFolder, points SoundModule and
 * HtmlViewEngine at its files, and triggers loading by playing a sound and creating a view. It
 * then inspects the loaded flags, /proc/self/maps, the warnings caught by recordWarning and the
 * texts passed to the user-notice callback. The last test calls ModuleInterface::judge directly on
 * hand-made plugin metadata to pin down which fields decide the verdict.
 */
#include "HtmlView.h"
#include "HtmlViewEngine.h"
#include "HtmlViewEngineInterface.h"
#include "ModuleInterface.h"
#include "SoundModule.h"
#include "mdlPlaySound.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Filled by recordWarning while it is installed; each test clears it before installing the
// handler.
QStringList g_warnings;

// Keeps only warnings; debug, info and other messages pass unrecorded.
void recordWarning(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type == QtWarningMsg)
        g_warnings << text;
}

// Reads the process's memory map, a Linux file, and looks for the path encoded as the file system
// names it, so a true result means the library is mapped into the process.
bool mapped(const QString &path)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(QFile::encodeName(path));
}

// A program folder holding the two modules given, under their real names.
struct ProgramFolder {
    // Declared before sound and browser because their initialisers call dir.filePath, and members
    // are initialised in declaration order.
    QTemporaryDir dir;
    QString sound = dir.filePath(QStringLiteral("libvarlo_sound.so"));
    QString browser = dir.filePath(QStringLiteral("libvarlo_webengine.so"));

    // An empty name leaves the module out; one that is not a file puts its text there.
    ProgramFolder(const QString &soundModule, const QString &browserModule)
    {
        // Three cases per module: an existing file is copied under the expected name, other
        // non-empty text becomes the file's content to make a damaged module, and an empty string
        // writes nothing, leaving the module missing.
        for (const auto &[from, to] : {std::pair{soundModule, sound}, std::pair{browserModule, browser}}) {
            if (QFileInfo(from).isFile()) {
                QFile::copy(from, to);
            } else if (!from.isEmpty()) {
                QFile file(to);
                if (file.open(QIODevice::WriteOnly))
                    file.write(from.toUtf8());
            }
        }
        // Gives the sound folder the file named in the PlaySoundFile calls.
        QFile wave(dir.filePath(QStringLiteral("message.wav")));
        if (wave.open(QIODevice::WriteOnly))
            wave.write("RIFF");
    }
};

// What an update leaves: a program of a newer release beside the modules of the one it
// replaced, built against the same interface. They are loaded and used.
TEST(ModuleCompatibility, ModulesOfAnotherReleaseWithTheSameInterfaceAreUsed)
{
    ProgramFolder folder(QStringLiteral(VARLO_EARLIER_SOUND_MODULE), QStringLiteral(VARLO_EARLIER_ENGINE_MODULE));
    QFile page(folder.dir.filePath(QStringLiteral("page.html")));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html><body><p id=\"x\">drawn</p></body></html>");
    page.close();

    g_warnings.clear();
    // Installed before anything triggers module loading so every warning it logs is caught, and
    // restored before the expectations run.
    const QtMessageHandler previous = qInstallMessageHandler(recordWarning);
    SoundModule::setModulePath(folder.sound);
    mdlPlaySound::setSoundFolder(folder.dir.path());
    mdlPlaySound::PlaySoundFile(QStringLiteral("message.wav"));
    HtmlViewEngine::setModulePath(folder.browser);
    std::unique_ptr<HtmlView> view(HtmlViewEngine::createView(folder.dir.path()));
    QSignalSpy ready(view.get(), &HtmlView::ready);
    view->load(QUrl::fromLocalFile(page.fileName()));
    // The first argument of ready reports whether the page loaded; a timeout also counts as not
    // loaded.
    const bool loaded = ready.wait(30000) && ready.at(0).at(0).toBool();
    qInstallMessageHandler(previous);
    // Clears the sound folder so later tests do not play from this folder, which is removed when
    // folder goes out of scope.
    mdlPlaySound::setSoundFolder(QString());

    EXPECT_TRUE(SoundModule::isLoaded());
    EXPECT_TRUE(mapped(folder.sound));
    EXPECT_TRUE(HtmlViewEngine::isLoaded()) << qPrintable(HtmlViewEngine::errorString());
    EXPECT_TRUE(mapped(folder.browser));
    EXPECT_TRUE(loaded);
    // Any warning mentioning a module fails the test, and every warning is printed.
    EXPECT_TRUE(g_warnings.filter(QLatin1String("module")).isEmpty()) << qPrintable(g_warnings.join(u'\n'));
}

// A module that cannot be used is refused before any of its code comes in, with one
// line in the log; the program goes on without it (no page, no sound), and the user is
// told once, in plain words, what is missing and how to get it back.
TEST(ModuleCompatibility, ModulesThatCannotBeUsedAreRefusedAndTheUserIsToldOnce)
{
    // Each case gives both modules the same fault, with the wording expected in both the log line
    // and the notice.
    const struct {
        const char *name;
        QString sound;
        QString browser;
        const char *problem;
    } cases[] = {
        {"built against another interface", QStringLiteral(VARLO_OTHER_BUILD_SOUND_MODULE),
         QStringLiteral(VARLO_OTHER_BUILD_ENGINE_MODULE), "was made for another version of Varlo"},
        {"missing", QString(), QString(), "is missing"},
        {"damaged", QStringLiteral("not a module"), QStringLiteral("not a module either"), "is damaged"},
    };
    for (const auto &c : cases) {
        ProgramFolder folder(c.sound, c.browser);
        QStringList notices;
        // Collects notices for this case only; the callback is reset to nullptr before the checks.
        ModuleInterface::setUserNotice([&notices](const QString &text) { notices << text; });
        g_warnings.clear();
        const QtMessageHandler previous = qInstallMessageHandler(recordWarning);
        SoundModule::setModulePath(folder.sound);
        mdlPlaySound::setSoundFolder(folder.dir.path());
        mdlPlaySound::PlaySoundFile(QStringLiteral("message.wav"));
        // Played twice, so the expectation of exactly one warning and one notice for the sound
        // module shows that a refusal is reported once.
        mdlPlaySound::PlaySoundFile(QStringLiteral("message.wav"));
        HtmlViewEngine::setModulePath(folder.browser);
        const bool available = HtmlViewEngine::isAvailable();
        std::unique_ptr<HtmlView> view(HtmlViewEngine::createView(folder.dir.path()));
        qInstallMessageHandler(previous);
        ModuleInterface::setUserNotice(nullptr);
        mdlPlaySound::setSoundFolder(QString());

        EXPECT_FALSE(SoundModule::isLoaded()) << c.name;
        EXPECT_FALSE(mapped(folder.sound)) << c.name;
        EXPECT_FALSE(available) << c.name;
        EXPECT_FALSE(HtmlViewEngine::isLoaded()) << c.name;
        EXPECT_FALSE(mapped(folder.browser)) << c.name;
        // A view object is returned even when the module is refused.
        ASSERT_NE(view, nullptr) << c.name;

        const QString soundLine = QStringLiteral("the sound module %1 %2").arg(folder.sound, QLatin1String(c.problem));
        const QString browserLine =
            QStringLiteral("the browser module %1 %2").arg(folder.browser, QLatin1String(c.problem));
        // Exactly two warnings, the sound one first because sound was requested before the view.
        ASSERT_EQ(g_warnings.size(), 2) << c.name << ": " << qPrintable(g_warnings.join(u'\n'));
        EXPECT_TRUE(g_warnings[0].startsWith(soundLine)) << qPrintable(g_warnings[0]);
        EXPECT_TRUE(g_warnings[1].startsWith(browserLine)) << qPrintable(g_warnings[1]);
        // The error string is the whole browser warning, not only its start.
        EXPECT_EQ(HtmlViewEngine::errorString(), g_warnings[1]);

        // Notices show the folder with native separators, such as backslashes on Windows, while
        // warnings use the module path as given.
        const QString where = QDir::toNativeSeparators(folder.dir.path());
        ASSERT_EQ(notices.size(), 2) << c.name << ": " << qPrintable(notices.join(u'\n'));
        EXPECT_TRUE(
            notices[0].startsWith(QStringLiteral("Varlo plays no sounds: its sound module, libvarlo_sound.so in %1, %2")
                                      .arg(where, QLatin1String(c.problem))))
            << qPrintable(notices[0]);
        EXPECT_TRUE(notices[0].endsWith(QLatin1String("Install this version of Varlo again to hear its sounds: that "
                                                      "puts the sound module that belongs to it beside the program.")))
            << qPrintable(notices[0]);
        EXPECT_TRUE(notices[1].startsWith(QStringLiteral("Varlo shows messages as plain text: its browser module, "
                                                         "libvarlo_webengine.so in %1, %2")
                                              .arg(where, QLatin1String(c.problem))))
            << qPrintable(notices[1]);
        EXPECT_TRUE(notices[1].endsWith(QLatin1String("Install this version of Varlo again to see messages in their "
                                                      "designs: that puts the browser module that belongs to it "
                                                      "beside the program.")))
            << qPrintable(notices[1]);
    }
}

// The module's own metadata decides: its interface and the toolkit it was built with,
// never the release it came with.
TEST(ModuleCompatibility, TheInterfaceAndTheToolkitDecideNotTheRelease)
{
    using V = ModuleInterface::Verdict;
    // The interface the running program expects: metadata below is judged against this IID and the
    // interface string 0123456789abcdef.
    const ModuleInterface::Module module{VarloHtmlViewEngineInterface_iid, QStringLiteral("0123456789abcdef"),
                                         QStringLiteral("browser module"), QString(), QString()};
    const QVersionNumber running = QLibraryInfo::version();
    // Packs a version as QT_VERSION does, major from bit 16 and minor in bits 8 to 15, so 6.5
    // gives 0x060500.
    const auto toolkit = [](int major, int minor) { return qint64(major) << 16 | qint64(minor) << 8; };
    const qint64 same = toolkit(running.majorVersion(), running.minorVersion());
    // Builds plugin metadata in the shape Qt stores it: the IID, the module's own MetaData object
    // and an optional toolkit version.
    const auto metaData = [&](const char *iid, const QJsonObject &own, std::optional<qint64> version) {
        QJsonObject object{{QStringLiteral("IID"), QLatin1String(iid)}, {QStringLiteral("MetaData"), own}};
        if (version)
            object.insert(QStringLiteral("version"), *version);
        return object;
    };
    // ours and earlier differ only in release; other differs from ours only in interface.
    const QJsonObject ours{{QStringLiteral("release"), QStringLiteral("1.0.1032")},
                           {QStringLiteral("interface"), QStringLiteral("0123456789abcdef")}};
    const QJsonObject earlier{{QStringLiteral("release"), QStringLiteral("1.0.1031")},
                              {QStringLiteral("interface"), QStringLiteral("0123456789abcdef")}};
    const QJsonObject other{{QStringLiteral("release"), QStringLiteral("1.0.1032")},
                            {QStringLiteral("interface"), QStringLiteral("fedcba9876543210")}};
    // As the releases before the interface mark wrote it.
    const QJsonObject unmarked{{QStringLiteral("build"), QStringLiteral("1.0.1032+0123456789abcdef")}};
    const char *iid = VarloHtmlViewEngineInterface_iid;

    const struct {
        const char *name;
        QJsonObject metaData;
        V verdict;
    } cases[] = {
        {"this release", metaData(iid, ours, same), V::Fits},
        {"an earlier release", metaData(iid, earlier, same), V::Fits},
        {"a later release",
         metaData(iid,
                  QJsonObject{{QStringLiteral("release"), QStringLiteral("2.0.0")},
                              {QStringLiteral("interface"), QStringLiteral("0123456789abcdef")}},
                  same),
         V::Fits},
        {"an earlier toolkit", metaData(iid, earlier, toolkit(running.majorVersion(), 0)), V::Fits},
        {"another interface", metaData(iid, other, same), V::OtherInterface},
        {"no interface mark", metaData(iid, unmarked, same), V::OtherInterface},
        {"another kind of module", metaData("org.orvane.Varlo.SoundModule/1", ours, same), V::OtherInterface},
        {"a later toolkit", metaData(iid, ours, toolkit(running.majorVersion(), running.minorVersion() + 1)),
         V::OtherToolkit},
        {"another toolkit major", metaData(iid, ours, toolkit(running.majorVersion() + 1, 0)), V::OtherToolkit},
        {"an older toolkit major", metaData(iid, ours, toolkit(running.majorVersion() - 1, 15)), V::OtherToolkit},
        {"no toolkit version", metaData(iid, ours, std::nullopt), V::OtherToolkit},
        {"no metadata", QJsonObject(), V::Damaged},
    };
    // The release never changes the verdict. A toolkit with the same major and a minor up to the
    // running one fits, while a later minor or another major does not. A missing version counts as
    // another toolkit, a missing interface mark or another IID as another interface, and empty
    // metadata as damaged.
    for (const auto &c : cases)
        EXPECT_EQ(ModuleInterface::judge(c.metaData, module), c.verdict) << c.name;
}

} // namespace
