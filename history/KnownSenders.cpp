#include "KnownSenders.h"

#include "HistoryFile.h"
#include "Ipv4.h"

#include <QDir>
#include <QFileInfo>

void KnownSenders::startRun(const QStringList &contacts, const QString &historyFolder)
{
    for (const QString &address : contacts)
        m_known.insert(address);
    if (historyFolder.isEmpty())
        return; // no data folder: an empty path would list the working folder
    const QFileInfoList files = QDir(historyFolder).entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo &file : files) {
        // More than the marker: a record at least.
        if (file.size() > HistoryFile::kMarkerLength && isCanonicalIpv4(file.fileName()))
            m_known.insert(file.fileName());
    }
}

void KnownSenders::writtenTo(const QString &address)
{
    m_known.insert(address);
}
