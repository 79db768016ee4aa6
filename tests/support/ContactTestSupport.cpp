/*
 * Implements the helpers and harness methods that tests use to set up a contact list in a private
 * data folder. The settings and picture files are written to the paths the program itself
 * computes, so a later start-up or picture load reads them back. Contacts are built as plain
 * records and entered through the list, which is then refreshed. The harness reads rows back
 * through the list's one-based indexes.
 */
#include "ContactTestSupport.h"

#include "PictureFiles.h"
#include "SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace contacttest {

void writeSettingsFile(const QString &text)
{
    // QFile does not create missing parent folders, so the folder is made first; if opening fails,
    // ASSERT_TRUE returns before anything is written.
    QDir().mkpath(QFileInfo(SettingsStore::defaultFilePath()).absolutePath());
    QFile file(SettingsStore::defaultFilePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

void writePicture(const QString &fileName, const QColor &colour, int size, const char *format)
{
    QDir().mkpath(PictureFiles::imagesFolderPath());
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(colour);
    image.save(PictureFiles::imageFilePath(fileName), format);
}

colUsers::Pointer makeContact(const QString &address, const QString &name, qint32 status, const QString &icon)
{
    auto contact = std::make_shared<clsUser>();
    contact->ipAddress = address;
    contact->Username = name;
    contact->ActiveMode = status;
    contact->LastActiveMode = status;
    contact->IconName = icon;
    contact->ClientVersion = QStringLiteral("1.0.1032");
    return contact;
}

ContactListHarness::ContactListHarness()
{
    pictures.LoadUserImageIntoImageLists(QStringLiteral("people"));
    pictures.LoadUserImageIntoImageLists(QStringLiteral("unknownimage"));
}

colUsers::Pointer ContactListHarness::addContact(const QString &address, const QString &name, qint32 status,
                                                 const QString &icon)
{
    const colUsers::Pointer contact = makeContact(address, name, status, icon);
    list.AddUserToList(contact, false, false);
    list.RefreshUsersList();
    // This returns the record the collection holds under that address, not the newly made one.
    return users.Item(address);
}

QStringList ContactListHarness::rowTexts() const
{
    QStringList texts;
    // The list's rows are numbered from 1 to the count, not from 0.
    for (int index = 1; index <= list.UserListGetCount(); ++index)
        texts.append(list.UserListGetText(index));
    return texts;
}

int ContactListHarness::indexOfText(const QString &text) const
{
    // indexOf gives -1 for a missing text, so this yields 0 for no match and 1 for the first row.
    return int(rowTexts().indexOf(text)) + 1;
}

void ContactListHarness::selectOnly(const QStringList &texts)
{
    // Clearing the selection first means only the given texts end up selected.
    list.UserListSelectNone();
    for (const QString &text : texts)
        list.UserListSetSelected(indexOfText(text));
}

} // namespace contacttest
