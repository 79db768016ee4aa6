#pragma once

#include <QLatin1String>
#include <QtGlobal>

#include <array>

// The constants every copy of the program shares on the wire.
namespace PeerProtocol {

inline constexpr quint16 kDatagramPort = 3878; // UDP, every peer command, both ends
inline constexpr quint16 kUpdatePort = 3978;   // TCP, the executable's transfer

// Joins the fields that follow the six-character command.
inline constexpr QLatin1String kFieldSeparator("~!@~");
inline constexpr qsizetype kCommandLength = 6;
// The most bytes one datagram carries: the UDP payload over IPv4.
inline constexpr qsizetype kMaxDatagramSize = 65507;

// The limited broadcast, the first broadcast address of every copy.
inline constexpr QLatin1String kLimitedBroadcast("255.255.255.255");

namespace Command {
inline constexpr QLatin1String Status("STTUS!");
inline constexpr QLatin1String OfflineMessages("OFFMG?");
inline constexpr QLatin1String GetUser("GTUS2?");
inline constexpr QLatin1String GetUserAnswer("GTUS2!");
inline constexpr QLatin1String NewUsers("NWUS2?");
inline constexpr QLatin1String NewUsersAnswer("NWUS2!");
inline constexpr QLatin1String Alive("ALIVE?");
inline constexpr QLatin1String AliveAnswer("ALIVE!");
inline constexpr QLatin1String Message("MESSG!");
inline constexpr QLatin1String Dying("DYING!");
inline constexpr QLatin1String FileSize("FILES?");
inline constexpr QLatin1String FileSizeAnswer("FILES!");
inline constexpr QLatin1String FileChunk("FLCNK?");
inline constexpr QLatin1String FileChunkAnswer("FLCNK!");
inline constexpr QLatin1String Image("IMAGE?");
inline constexpr QLatin1String ImageAnswer("IMAGE!");
inline constexpr QLatin1String SystemFile("SYSDL?");
inline constexpr QLatin1String SystemFileAnswer("SYSDL!");
inline constexpr QLatin1String Announcement("ANNCE!");
inline constexpr QLatin1String Question("ANNCR?");
inline constexpr QLatin1String QuestionAnswer("ANNCR!");
inline constexpr QLatin1String Typing("TYPNG!");
inline constexpr QLatin1String StoppedTyping("STPTP!");
inline constexpr QLatin1String ConversationInvite("MLTCT?");
inline constexpr QLatin1String ConversationJoined("MLTCT!");
inline constexpr QLatin1String ConversationLeft("CLSCH!");
} // namespace Command

// One row of the dispatcher's table. Presence commands coming from the own address
// are the copy's own broadcasts heard again (the echo) and are dropped.
struct CommandInfo {
    QLatin1String command;
    bool ignoresOwnAddress;
};

// Every command, in the order the dispatcher compares them.
inline constexpr std::array<CommandInfo, 26> kCommands{{
    {Command::Status, true},
    {Command::OfflineMessages, true},
    {Command::GetUser, false},
    {Command::GetUserAnswer, false},
    {Command::NewUsers, false},
    {Command::NewUsersAnswer, false},
    {Command::Alive, true},
    {Command::AliveAnswer, true},
    {Command::Message, false},
    {Command::Dying, true},
    {Command::FileSize, false},
    {Command::FileSizeAnswer, false},
    {Command::FileChunk, false},
    {Command::FileChunkAnswer, false},
    {Command::Image, false},
    {Command::ImageAnswer, false},
    {Command::SystemFile, false},
    {Command::SystemFileAnswer, false},
    {Command::Announcement, false},
    {Command::Question, false},
    {Command::QuestionAnswer, false},
    {Command::Typing, false},
    {Command::StoppedTyping, false},
    {Command::ConversationInvite, false},
    {Command::ConversationJoined, false},
    {Command::ConversationLeft, false},
}};

} // namespace PeerProtocol
