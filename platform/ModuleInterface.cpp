/*
 * Decides from plugin metadata alone whether a module file fits this program, and turns a misfit
 * into a Refusal with a technical log line and a notice for the user. check reads the metadata
 * through QPluginLoader, judge compares the IID, the interface digest and the toolkit version, and
 * refusalOf writes both texts. report logs the line and passes the notice to the receiver set by
 * setUserNotice, a single function-local static shared by every caller.
 */
#include "ModuleInterface.h"

#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <QVersionNumber>

namespace ModuleInterface {

namespace {

// A function-local static, created on first use, so the receiver exists before any caller sets it.
std::function<void(const QString &)> &receiver()
{
    static std::function<void(const QString &)> r;
    return r;
}

// The toolkit version a module was built with, from its metadata: the toolkit writes
// major, minor and patch into one number, a byte each.
QVersionNumber toolkitOf(const QJsonObject &metaData)
{
    // A missing or non-integer version gives -1 and so a null version, which judge treats as
    // another toolkit.
    const qint64 version = metaData.value(QStringLiteral("version")).toInteger(-1);
    if (version < 0)
        return {};
    // The patch byte is dropped: 0x060502 gives 6.5.
    return QVersionNumber(int((version >> 16) & 0xff), int((version >> 8) & 0xff));
}

QString problemOf(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Missing: return QStringLiteral("is missing");
    case Verdict::Damaged: return QStringLiteral("is damaged");
    case Verdict::OtherInterface:
    case Verdict::OtherToolkit:
        // Both mismatches read the same to the user; the log detail with release and toolkit tells
        // them apart.
        return QStringLiteral("was made for another version of Varlo and cannot work with this one");
    case Verdict::Fits: break;
    }
    return QString();
}

Refusal refusalOf(Verdict verdict, const QString &path, const Module &module, const QString &detail)
{
    Refusal refusal;
    refusal.verdict = verdict;
    const QString shown = QDir::toNativeSeparators(path);
    refusal.logLine = QStringLiteral("the %1 %2 %3").arg(module.name, shown, problemOf(verdict));
    if (!detail.isEmpty())
        refusal.logLine += QStringLiteral(" (%1)").arg(detail);
    const QFileInfo file(path);
    // %2 occurs twice and arg fills every occurrence, so the module name appears in both places.
    refusal.notice = QStringLiteral("%1: its %2, %3 in %4, %5.\n\nInstall this version of Varlo again %6: that "
                                    "puts the %2 that belongs to it beside the program.")
                         .arg(module.loss, module.name, file.fileName(), QDir::toNativeSeparators(file.absolutePath()),
                              problemOf(verdict), module.gain);
    return refusal;
}

} // namespace

Verdict judge(const QJsonObject &metaData, const Module &module)
{
    if (metaData.isEmpty())
        return Verdict::Damaged;
    const QJsonObject own = metaData.value(QStringLiteral("MetaData")).toObject();
    // The interface is checked before the toolkit, so a module that fails both is reported as
    // OtherInterface.
    if (metaData.value(QStringLiteral("IID")).toString() != QLatin1String(module.iid)
        || own.value(QStringLiteral("interface")).toString() != module.interfaceId)
        return Verdict::OtherInterface;
    // The toolkit loads modules of its own major version built with it or an earlier
    // minor one; the module's classes derive from the toolkit's.
    const QVersionNumber built = toolkitOf(metaData);
    const QVersionNumber running = QLibraryInfo::version();
    // A module built with 6.5 fits a running 6.7, but not a running 6.4 or 7.0.
    if (built.isNull() || built.majorVersion() != running.majorVersion()
        || built.minorVersion() > running.minorVersion())
        return Verdict::OtherToolkit;
    return Verdict::Fits;
}

Refusal check(const QString &path, const Module &module)
{
    if (!QFileInfo(path).isFile())
        return refusalOf(Verdict::Missing, path, module, QString());
    // Read from the file: nothing of the module is loaded for it.
    QPluginLoader loader(path);
    const QJsonObject metaData = loader.metaData();
    const Verdict verdict = judge(metaData, module);
    if (verdict == Verdict::Fits)
        return {};
    QString detail;
    if (verdict == Verdict::Damaged) {
        // Empty metadata means the loader could not read the file as a module, and its error
        // string says why.
        detail = loader.errorString();
    } else {
        const QString release =
            metaData.value(QStringLiteral("MetaData")).toObject().value(QStringLiteral("release")).toString();
        detail = QStringLiteral("release %1, toolkit %2")
                     .arg(release.isEmpty() ? QStringLiteral("unknown") : release, toolkitOf(metaData).toString());
    }
    return refusalOf(verdict, path, module, detail);
}

Refusal loadFailure(const QString &path, const Module &module, const QString &error)
{
    return refusalOf(Verdict::Damaged, path, module, error);
}

void setUserNotice(std::function<void(const QString &text)> notice)
{
    receiver() = std::move(notice);
}

void tellUser(const QString &text)
{
    // Without a receiver the notice is dropped, and only report's log line remains.
    if (receiver())
        receiver()(text);
}

void report(const Refusal &refusal)
{
    qWarning("%s", qPrintable(refusal.logLine));
    tellUser(refusal.notice);
}

} // namespace ModuleInterface
