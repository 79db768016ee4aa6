/*
 * Maps the section "Me" onto AppSettings members through one table of key names and member
 * pointers. Loading and saving therefore walk the same keys in the same order, and each picks the
 * store's read or write call by the member's type. Loading takes its defaults from a freshly made
 * AppSettings, then passes the own texts through shownText and adjusts the image name and the
 * manual Away flag. The address list in "Connections" is kept as a highest index plus numbered
 * Address keys.
 */
#include "MySettings.h"

#include "SettingsStore.h"
#include "SystemNames.h"
#include "UserImageName.h"

#include <variant>

namespace {

// The own status value meaning Away; any other status clears ManuallySetAway on load.
constexpr qint32 kStatusAway = 2;
// The highest index readBroadcastAddresses accepts, so a list read holds at most 1024 entries.
constexpr qint32 kMaxBroadcastIndex = 1023;
// The editor and the shut-down clear this many address keys before writing the list.
constexpr int kClearedAddressKeys = 101;

const QLatin1String kMaxBroadcastKey("MAXBroadcastAddresses");
const QLatin1String kAddressKey("Address");

// "Status" has no member of its own: it is read into the saved statuses and written
// from the current own status.
struct StatusKey {};

using Member =
    std::variant<StatusKey, bool AppSettings::*, qint16 AppSettings::*, qint32 AppSettings::*, QString AppSettings::*>;

// One key of "Me": its name in the file and the member it fills, whose type chooses the store
// call.
struct MeKey {
    const char *name;
    Member member;
};

// Every key of "Me", in the order they are written.
const MeKey kMeKeys[] = {
    {"MyName", &AppSettings::MyName},
    {"MyNameFull", &AppSettings::MyNameFull},
    {"MyDepartment", &AppSettings::MyDepartment},
    {"MyLocation", &AppSettings::MyLocation},
    {"MyImage", &AppSettings::MyImage},
    {"MyPlayOffline", &AppSettings::MyPlayOffline},
    {"MyPlayOnline", &AppSettings::MyPlayOnline},
    {"MyPlayMessage", &AppSettings::MyPlayMessage},
    {"MyLastTab", &AppSettings::MyLastTab},
    {"ShowMsgOnRecv", &AppSettings::ShowMsgOnRecv},
    {"LaunchWithWindows", &AppSettings::LaunchWithWindows},
    {"ShowHideHelp", &AppSettings::ShowHideHelp},
    {"SmallIcons", &AppSettings::SmallIcons},
    {"Horizontal", &AppSettings::Horizontal},
    {"HighlightOnRecv", &AppSettings::HighlightOnRecv},
    {"BeepOnRecv", &AppSettings::BeepOnRecv},
    {"BeepFreq", &AppSettings::BeepFreq},
    {"BeepLength", &AppSettings::BeepLength},
    {"CloseMessageOnSend", &AppSettings::CloseMessageOnSend},
    {"MinimizeMessageOnSend", &AppSettings::MinimizeMessageOnSend},
    {"ShowNotifierOnRecv", &AppSettings::ShowNotifierOnRecv},
    {"MessagesAlwaysOnTop", &AppSettings::MessagesAlwaysOnTop},
    {"BrewMessage", &AppSettings::BrewMessage},
    {"BrewQuestion", &AppSettings::BrewQuestion},
    {"MessageDesign", &AppSettings::MessageDesign},
    {"SendOnEnter", &AppSettings::SendOnEnter},
    {"Status", StatusKey{}},
    {"LastEmoteFileCount", &AppSettings::LastEmoteFileCount},
    {"MoveOfflineToEnd", &AppSettings::MoveOfflineToEnd},
    {"HideOfflineUsers", &AppSettings::HideOfflineUsers},
    {"IdleTimeoutForAway", &AppSettings::IdleTimeoutForAway},
    {"MessageFont", &AppSettings::MessageFont},
    {"MessageSize", &AppSettings::MessageSize},
    {"MessageColor", &AppSettings::MessageColor},
    {"UseGroups", &AppSettings::UseGroups},
    {"SortAscending", &AppSettings::SortAscending},
    {"DisplayIcons", &AppSettings::DisplayIcons},
    {"MessageSplitPos", &AppSettings::MessageSplitPos},
    {"MessageSplitLVPos", &AppSettings::MessageSplitLVPos},
    {"LastKnownLocalIP", &AppSettings::LastKnownLocalIP},
    {"TruncateURLs", &AppSettings::TruncateURLs},
    {"AutoHideNotifier", &AppSettings::AutoHideNotifier},
    {"KeepHistory", &AppSettings::KeepHistory},
    {"ManuallySetAway", &AppSettings::ManuallySetAway},
    {"PreviewMessageInNotifer", &AppSettings::PreviewMessageInNotifer},
    {"AllowHistoryDeletion", &AppSettings::AllowHistoryDeletion},
    {"ContactListAlwaysOnTop", &AppSettings::ContactListAlwaysOnTop},
    {"UserImageLimitIndex", &AppSettings::UserImageLimitIndex},
    {"TypeMessageHintRemainingCount", &AppSettings::TypeMessageHintRemainingCount},
    {"LastKnownIPCount", &AppSettings::LastKnownIPCount},
    {"ChatLeaveNotification", &AppSettings::ChatLeaveNotification},
    {"CustomContactLabel", &AppSettings::CustomContactLabel},
    {"SoundOnlyWhenNoFocus", &AppSettings::SoundOnlyWhenNoFocus},
    {"HistoryKey", &AppSettings::HistoryKey},
};

// Builds the numbered key; index 12 gives "Address12".
QString addressKey(qsizetype index)
{
    return kAddressKey + QString::number(index);
}

} // namespace

void LoadMySettings(const SettingsStore &store, AppSettings &settings, qint32 MyStatus)
{
    // The defaults are the members' initial values, except the two names.
    AppSettings defaults;
    // Built from the login and computer names at every load, never taken from the file.
    defaults.MyName = GetCurrentUserLoggedIn() + QLatin1String(" on ") + GetCurrentComputerName();

    const QString me = SettingsSection::Me;
    // The loop follows the table order, which puts MyName before MyNameFull; the MyNameFull
    // default relies on that order.
    for (const MeKey &key : kMeKeys) {
        const QString name = QLatin1String(key.name);
        if (name == QLatin1String("MyNameFull"))
            defaults.MyNameFull = settings.MyName; // the value MyName has just received
        // std::visit calls the lambda with the member pointer's own type, and only the matching if
        // constexpr branch is compiled for it.
        std::visit(
            [&](auto member) {
                using T = decltype(member);
                if constexpr (std::is_same_v<T, StatusKey>) {
                    // A missing Status reads as 0, and the one value is copied into all three
                    // saved statuses.
                    const qint32 status = store.readLong(me, name, 0);
                    settings.SavedStatus = settings.SessionSavedStatus = settings.StandbySavedStatus = status;
                } else if constexpr (std::is_same_v<T, bool AppSettings::*>) {
                    settings.*member = store.readBoolean(me, name, defaults.*member);
                } else if constexpr (std::is_same_v<T, qint16 AppSettings::*>) {
                    // 16-bit members use readInteger and 32-bit members use readLong; texts come
                    // through value with the default text.
                    settings.*member = store.readInteger(me, name, defaults.*member);
                } else if constexpr (std::is_same_v<T, qint32 AppSettings::*>) {
                    settings.*member = store.readLong(me, name, defaults.*member);
                } else {
                    settings.*member = store.value(me, name, defaults.*member);
                }
            },
            key.member);
    }

    // Runs after every key is read, so a MyNameFull that copied the raw MyName passes through
    // shownText as well.
    for (QString *text : {&settings.MyName, &settings.MyNameFull, &settings.MyDepartment, &settings.MyLocation})
        *text = shownText(*text);
    settings.MyImage = GetUserImageFilenameAsGifInsteadOfIco(settings.MyImage);
    // Away chosen by hand never survives a restart: at load the own status is not Away.
    if (MyStatus != kStatusAway)
        settings.ManuallySetAway = false;
}

// Uses the same table as LoadMySettings, so every key that is read is also written; keys outside
// the table are never set here.
bool SaveMySettings(SettingsStore &store, const AppSettings &settings, qint32 MyStatus)
{
    const QString me = SettingsSection::Me;
    for (const MeKey &key : kMeKeys) {
        const QString name = QLatin1String(key.name);
        std::visit(
            [&](auto member) {
                using T = decltype(member);
                // Status is written from MyStatus rather than from a saved status member, so the
                // next load reads the status that was current at saving.
                if constexpr (std::is_same_v<T, StatusKey>)
                    store.writeLong(me, name, MyStatus);
                else if constexpr (std::is_same_v<T, bool AppSettings::*>)
                    store.writeBoolean(me, name, settings.*member);
                else if constexpr (std::is_same_v<T, qint16 AppSettings::*>)
                    store.writeInteger(me, name, settings.*member);
                else if constexpr (std::is_same_v<T, qint32 AppSettings::*>)
                    store.writeLong(me, name, settings.*member);
                else
                    store.setValue(me, name, settings.*member);
            },
            key.member);
    }
    // Every key is first set in the store, then the file is written once.
    return store.save();
}

BroadcastAddressList readBroadcastAddresses(const SettingsStore &store, const QString &defaultAddress)
{
    const QString section = SettingsSection::Connections;
    // For example, MAXBroadcastAddresses=2 gives three entries, Address0 to Address2; a missing
    // key gives one entry.
    qint32 highest = store.readLong(section, kMaxBroadcastKey, 0);
    // This keeps the loop to at most 1024 reads; an index out of range gives the one-entry list.
    if (highest < 0 || highest > kMaxBroadcastIndex)
        highest = 0;
    BroadcastAddressList list;
    for (qint32 i = 0; i <= highest; ++i)
        list.addresses += store.value(section, addressKey(i), defaultAddress);
    // Checked separately because an Address0 filled with the default looks the same in the list as
    // a stored one.
    list.address0Stored = store.contains(section, addressKey(0));
    return list;
}

bool writeBroadcastAddresses(SettingsStore &store, const QStringList &addresses)
{
    const QString section = SettingsSection::Connections;
    // The highest index is the size minus one, clamped to 0: three addresses write 2, and an empty
    // list writes 0.
    store.writeLong(section, kMaxBroadcastKey, qint32(qMax<qsizetype>(addresses.size() - 1, 0)));
    // Address0 to Address100 are removed first, so a shorter list leaves none of the earlier
    // entries in that range.
    for (int i = 0; i < kClearedAddressKeys; ++i)
        store.remove(section, addressKey(i));
    for (qsizetype i = 0; i < addresses.size(); ++i) {
        // Empty entries get no key, so when read back they come back as the default address.
        if (!addresses.at(i).isEmpty())
            store.setValue(section, addressKey(i), addresses.at(i));
    }
    // False when the file was not written, as SaveMySettings reports.
    return store.save();
}
