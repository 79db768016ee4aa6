#include "GroupListFile.h"

#include "Ipv4.h"
#include "ListFileReader.h"
#include "ListFileWriter.h"
#include "ProgramFolders.h"

GroupListFile::GroupListFile(const QString &path)
    : m_path(path)
{
}

QString GroupListFile::defaultPath(const QString &dataFolder)
{
    return dataFolder + kFileName;
}

bool GroupListFile::SaveGroups(const colGroups &groups) const
{
    ListFileWriter writer;
    writer.writeLine(kCurrentVersion);
    writer.writeNumber(groups.Count());
    for (const colGroups::Pointer &group : groups) {
        writer.writeLine(group->GroupName);
        writer.writeLine(group->IconName);
        writer.writeNumber(group->UsersInGroup.Count());
        for (const colUsers::Pointer &member : group->UsersInGroup)
            writer.writeLine(member->ipAddress);
    }
    return writer.commit(m_path);
}

ListFileReader::Outcome GroupListFile::GroupListReader(colGroups &groups) const
{
    ListFileWriter::createWhenMissing(m_path);
    ListFileReader reader = ListFileReader::fromFile(m_path);
    if (!reader.isReadable())
        return ListFileReader::keepAside(m_path);
    if (reader.isEmpty())
        return {};
    if (reader.readLine() != kCurrentVersion)
        return ListFileReader::keepAside(m_path);
    if (reader.atEnd())
        return {};
    const std::optional<qint16> count = reader.readListCount();
    if (!count)
        return ListFileReader::keepAside(m_path);

    // Read up to the damage, if any: what is read before it stays in use. A file that
    // does not end where its counts say, or whose member count is no count (after
    // which nothing can be told apart), is then kept aside.
    int kept = 0;
    bool asWritten = true;
    // The counters are wider than the counts: one of 32767 must still end its loop.
    for (int i = 1; i <= *count; ++i) {
        if (reader.atEnd()) {
            asWritten = false; // fewer groups than the count
            break;
        }
        auto group = std::make_shared<clsGroup>();
        group->GroupName = reader.readLine();
        group->IconName = reader.readLine();
        const std::optional<qint16> members = ListFileReader::readCount(reader.readLine());
        for (int m = 1; members && m <= *members; ++m) {
            if (reader.atEnd()) {
                asWritten = false; // fewer members than the count
                break;
            }
            // A member is a contact address, written the one canonical way.
            const QString address = reader.readLine();
            if (isCanonicalIpv4(address))
                group->UsersInGroup.Add(address);
        }
        if (groups.AddExisting(group))
            ++kept;
        if (!members) {
            asWritten = false;
            break;
        }
    }
    // The last group cut short, or more after the last one, is damage too.
    return reader.finish(m_path, asWritten, kept);
}
