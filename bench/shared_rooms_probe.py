#!/usr/bin/python3
"""The measuring half of bench/shared_rooms.sh: runs inside a loopback-only network
namespace with DISPLAY naming a private Xvfb display. Two runs of the program, each in a
fresh home on 127.0.0.2 whose one contact, 127.0.0.3, the user wrote to with an earlier
build (its history holds a message the user sent, and the contact list holds it), and
which probes the copy every 0.6 s all along, the time until each answer kept.

Strangers of before ("a_" figures): a contact 127.0.0.4 announces itself, and STRANGERS
addresses (127.1.x.y) announce themselves or send one message each (every other one);
the copy ends in order and starts again; then the strangers send COUNT short messages
together, evenly over SECONDS (default 8 x 20,800 in 30 s), nobody reading them. Five
seconds later the contact written to and the one that announced itself send a message
each, and a second later their "Incoming" files tell whether the messages were kept.

Own senders fill the room ("c_" figures): two more addresses that the user wrote to
with an earlier build (127.0.0.5 and 127.0.0.6, their history holding a message the user
sent) send OWN_COUNT short messages each, together, evenly over OWN_SECONDS (default
10,200 each in 30 s), nobody reading them: each may hold 10,000 waiting messages, and
the two fill the room of all. Five seconds later the contact written to sends three
messages, and a second later its "Incoming" file tells how many were kept (goal: 3 of
3); the two senders' waiting messages and their history records follow (what gave way
stays in the history).

Shown on arrival ("b_" figures): "show messages on arrival" on, in the DESIGN design
(default "Default"), one stranger (127.0.0.9) sends SHOWN_COUNT messages of SHOWN_SIZE
bytes evenly over SHOWN_SECONDS (default 20,000 x 6,000 in 50 s), each shown as it
arrives. Ten seconds after it: the growth of the data folder and of its "History" and
"Incoming" folders, in file bytes and in disk blocks, and the longest wait of a probe.

Declined offers ("c_" figures): with "show messages on arrival" on, OFFERERS strangers
(127.3.0.x, default 2) each announce themselves and offer a file; the user clicks Decline
in each stranger's window (xdotool, on the button in the page), which sends the program's
own answer to the click. Then: how many of the strangers "owncontacts.dat" lists. The copy
ends in order and starts again without showing messages on arrival; each stranger sends
OFFER_COUNT short messages (default 10,200) together over SECONDS; five seconds later the
contact written to sends 3 messages, and a second later its "Incoming" file tells how
many were kept (goal: 3 of 3, as without the clicks).

The first start's trust ("e_on_" and "e_off_" figures, with the history on and off): a
stranger (127.4.0.1) says it joined a conversation naming the contact written to as its
inviter, another (127.4.0.2) invites the copy into a conversation listing LISTED silent
addresses (127.5.x.y; default 20, with the history off LISTED_OFF, default 62), and a third
(127.4.0.3) into one of the copy alone; the user types one reply into each conversation
window (xdotool), 3 s apart. Then "owncontacts.dat" is removed,
as before the first start after an update, and the copy starts again. Figures: the
strangers listed as the user's own during the run and after that start (goal: none), and
the contact (goal: yes). Then the contact sends CONTACT_WAITING messages (default 4,000)
that nobody reads, every stranger STRANGER_FLOOD (default 1,000), 700 a second, and the
contact 3 more: the contact's messages still waiting, those gone for good (neither waiting
nor in the history; goal 0) and its 3 new ones kept (goal: 3 of 3).

Prints one figure per line, "name value", for bench/shared_rooms.sh to put side by side.
"""
import os
import select
import shutil
import socket
import struct
import time

import probe_support
from probe_support import (OWN, PORT, figure, fresh_home, message, nth_address, presence, probe_arguments, scramble, udp,
                           unscramble)
from unread_flood_probe import Watch, udp_drops
from unread_many_probe import session_ids

CONTACT = "127.0.0.3"    # written to with an earlier build; probes the copy
ANNOUNCED = "127.0.0.4"  # only announced itself, before the strangers came
STRANGER = "127.0.0.9"   # floods a shown window
OWN_FLOODERS = ("127.0.0.5", "127.0.0.6")  # written to with an earlier build; fill the room
FLOOD_RATE = 700  # messages a second in the floods of the first start's case


def folder_size(path):
    """The bytes of every file under path and the disk blocks they take, both in MiB."""
    size = blocks = 0
    for root, _, files in os.walk(path):
        for name in files:
            try:
                info = os.stat(os.path.join(root, name))
            except OSError:
                continue
            size += info.st_size
            blocks += info.st_blocks * 512
    return size / (1 << 20), blocks / (1 << 20)


def sent_history_record():
    """A history file holding one message the user sent, as an earlier build writes it:
    the marker, then the record (flag 0 for sent). The program reads only the flag to know
    that the user wrote, so the text fields need not decipher."""
    text, name = b"SGk=", b"Q29udGFjdA=="
    record = struct.pack("<h", 0) + struct.pack("<H", len(text)) + text + struct.pack("<H", len(name)) + name
    return b"lehntcq000" + record + struct.pack("<d", 45000.5)


def received_in_history(path):
    """The records of messages received in a history file written by the program (the
    marker first)."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError:
        return 0
    pos, count = 10, 0
    while pos + 2 <= len(data):
        (flag,) = struct.unpack_from("<h", data, pos)
        pos += 2
        for _ in range(2):  # the text and the name
            if pos + 2 > len(data):
                return count
            (length,) = struct.unpack_from("<H", data, pos)
            pos += 2 + length
        pos += 8  # the date
        if pos > len(data):
            return count
        count += 1 if flag == -1 else 0
    return count


def contact_list(addresses):
    """The contact list file an earlier build left with these contacts, seen today."""
    today = time.strftime("%d-%m-%Y")
    lines = ["version1.2", f" {len(addresses)} "]
    for k, address in enumerate(addresses):
        lines += [address, "people", "1.0.1032", f"contact{k}", "", today, ""]
    return ("\r\n".join(lines) + "\r\n").encode("cp1252")


def leave_written_to(data, addresses):
    """Leaves in the data folder what an earlier build kept of contacts the user wrote to:
    a message the user sent in each one's history, and the contact list holding them."""
    os.makedirs(f"{data}/History", mode=0o700, exist_ok=True)
    for address in addresses:
        with open(f"{data}/History/{address}", "wb") as f:
            f.write(sent_history_record())
    with open(f"{data}/userlist.dat", "wb") as f:
        f.write(contact_list(addresses))


class Copy(probe_support.Copy):
    def __init__(self, program, log, me="", written_to=(CONTACT,)):
        super().__init__(program, log, fresh_home(
            "varlo-shared-rooms-", address=CONTACT, me="ShowNotifierOnRecv=False\nMyPlayMessage=False\n" + me))
        leave_written_to(self.data, written_to)

    def sizes(self, folder=""):
        return folder_size(os.path.join(self.data, folder))


def send_all(sock, datagram):
    while True:
        try:
            sock.sendto(datagram, (OWN, PORT))
            return
        except BlockingIOError:
            select.select([], [sock], [], 0.01)
        except ConnectionRefusedError:
            return


def flood(watch, senders, addresses, total, seconds, text, session):
    """Sends `total` messages spread evenly over `seconds`, the senders taking turns (the
    i-th reads "<text> i" in session "<session>i"), and lets the program settle 5 s; the
    flood's start and end."""
    start = time.monotonic()
    for i in range(total):
        watch.step(start + seconds * i / total)
        k = i % len(senders)
        send_all(senders[k], message(addresses[k], f"{text} {i}", f"{session}{i}"))
    end = time.monotonic()
    watch.step(end + 5)
    return start, end


def contact_writes_three(watch, contact):
    """The contact written to sends 3 messages (sessions AFTER-C1..3) after a flood."""
    for n in range(3):
        send_all(contact, message(CONTACT, f"from the contact written to, {n + 1} of 3", f"AFTER-C{n + 1}"))
    watch.step(time.monotonic() + 1.5)


def strangers_of_before(args, log):
    contact = udp(CONTACT, socket.SO_SNDBUF)
    announced = udp(ANNOUNCED, socket.SO_SNDBUF)
    addresses = [nth_address(k) for k in range(args.strangers)]
    senders = [udp(address, socket.SO_SNDBUF) for address in addresses]
    copy = Copy(args.program, log)
    copy.start()
    watch = Watch(copy, contact)
    watch.step(time.monotonic() + 8)
    send_all(announced, presence("ALIVE!", ANNOUNCED, "Announced"))
    for k, (address, s) in enumerate(zip(addresses, senders)):
        send_all(s, presence("ALIVE!", address, f"stranger{k}") if k % 2 else message(address, "hello", f"H{k}"))
    watch.step(time.monotonic() + 2)
    copy.stop(60)

    copy.start()
    watch = Watch(copy, contact)
    watch.step(time.monotonic() + 8)
    before = copy.sizes()
    dropped = udp_drops()
    flood_start, flood_end = flood(watch, senders, addresses, args.count, args.seconds, "flood", "F")
    send_all(contact, message(CONTACT, "from the contact written to", "AFTER-W"))
    send_all(announced, message(ANNOUNCED, "from the one that announced itself", "AFTER-A"))
    watch.step(time.monotonic() + 1.5)
    after_end = time.monotonic()

    incoming = os.path.join(copy.data, "Incoming")
    waiting = sum(len(set(session_ids(os.path.join(incoming, address)))) for address in addresses)
    after = copy.sizes()
    figure("a_flood_seconds", f"{flood_end - flood_start:.1f}")
    figure("a_datagrams_dropped_by_kernel", udp_drops() - dropped)
    figure("a_messages_waiting_from_strangers", waiting)
    figure("a_contact_written_to_kept", "yes" if "AFTER-W" in session_ids(os.path.join(incoming, CONTACT)) else "no")
    figure("a_contact_announced_kept", "yes" if "AFTER-A" in session_ids(os.path.join(incoming, ANNOUNCED)) else "no")
    figure("a_data_folder_growth_mib", f"{after[0] - before[0]:.1f}")
    figure("a_probe_longest_wait_during_flood_s", f"{watch.longest_wait(flood_start, flood_end):.2f}")
    figure("a_probe_longest_wait_after_flood_s", f"{watch.longest_wait(flood_end, after_end):.2f}")
    copy.stop(120)
    for s in senders + [contact, announced]:
        s.close()
    shutil.rmtree(copy.home, ignore_errors=True)


def own_senders_fill(args, log):
    contact = udp(CONTACT, socket.SO_SNDBUF)
    flooders = [udp(address, socket.SO_SNDBUF) for address in OWN_FLOODERS]
    copy = Copy(args.program, log, written_to=(CONTACT,) + OWN_FLOODERS)
    copy.start()
    watch = Watch(copy, contact)
    watch.step(time.monotonic() + 8)
    dropped = udp_drops()
    flood_start, flood_end = flood(
        watch, flooders, OWN_FLOODERS, 2 * args.own_count, args.own_seconds, "own flood", "O"
    )
    contact_writes_three(watch, contact)
    after_end = time.monotonic()

    incoming = os.path.join(copy.data, "Incoming")
    kept = sum(1 for s in session_ids(os.path.join(incoming, CONTACT)) if s.startswith("AFTER-C"))
    waiting = [len(session_ids(os.path.join(incoming, address))) for address in OWN_FLOODERS]
    logged = [received_in_history(os.path.join(copy.data, "History", address)) for address in OWN_FLOODERS]
    figure("c_own_flood_seconds", f"{flood_end - flood_start:.1f}")
    figure("c_datagrams_dropped_by_kernel", udp_drops() - dropped)
    figure("c_contact_messages_kept_of_3", kept)
    figure("c_own_senders_messages_waiting", "+".join(str(w) for w in waiting))
    figure("c_own_senders_received_in_history", "+".join(str(n) for n in logged))
    figure("c_probe_longest_wait_during_flood_s", f"{watch.longest_wait(flood_start, flood_end):.2f}")
    figure("c_probe_longest_wait_after_flood_s", f"{watch.longest_wait(flood_end, after_end):.2f}")
    copy.stop(120)
    for s in flooders + [contact]:
        s.close()
    shutil.rmtree(copy.home, ignore_errors=True)


def shown_on_arrival(args, log):
    contact = udp(CONTACT, socket.SO_SNDBUF)
    stranger = udp(STRANGER, socket.SO_SNDBUF)
    copy = Copy(args.program, log, f"ShowMsgOnRecv=True\nMessageDesign={args.design}\n")
    copy.start()
    watch = Watch(copy, contact)
    watch.step(time.monotonic() + 8)
    before = {folder: copy.sizes(folder) for folder in ("", "History", "Incoming")}
    header = len(f"MESSG!{STRANGER}~!@~~!@~W1~!@~{OWN}") + 6
    body = "".join(chr(33 + i % 90) for i in range(args.shown_size - header))
    dropped = udp_drops()
    flood_start = time.monotonic()
    for i in range(args.shown_count):
        watch.step(flood_start + args.shown_seconds * i / args.shown_count)
        send_all(stranger, f"MESSG!{STRANGER}~!@~{scramble(OWN, f'{i:06d}' + body)}~!@~W1~!@~{OWN}".encode("cp1252"))
    flood_end = time.monotonic()
    watch.step(flood_end + 10)
    after_end = time.monotonic()
    after = {folder: copy.sizes(folder) for folder in before}
    figure("b_flood_seconds", f"{flood_end - flood_start:.1f}")
    figure("b_datagrams_dropped_by_kernel", udp_drops() - dropped)
    for folder, label in (("", "data_folder"), ("History", "history"), ("Incoming", "incoming")):
        figure(f"b_{label}_growth_mib", f"{after[folder][0] - before[folder][0]:.1f}")
        figure(f"b_{label}_growth_on_disk_mib", f"{after[folder][1] - before[folder][1]:.1f}")
    figure("b_probe_longest_wait_during_flood_s", f"{watch.longest_wait(flood_start, flood_end):.2f}")
    figure("b_probe_longest_wait_after_flood_s", f"{watch.longest_wait(flood_end, after_end):.2f}")
    copy.stop(120)
    contact.close()
    stranger.close()
    shutil.rmtree(copy.home, ignore_errors=True)


def listed_own(copy, addresses):
    """How many of the addresses "owncontacts.dat" lists as the user's own."""
    try:
        with open(os.path.join(copy.data, "owncontacts.dat"), "rb") as f:
            lines = {line.strip().decode("latin-1") for line in f.read().split(b"\n")}
    except OSError:
        return 0
    return sum(address in lines for address in addresses)


def set_setting(copy, key, value):
    """Sets one key of the [Me] section of the copy's settings while it is not running."""
    path = f"{copy.home}/config/Orvane/Varlo.ini"
    with open(path) as f:
        lines = f.read().split("\n")
    lines = [line for line in lines if not line.lower().startswith(key.lower() + "=")]
    lines.insert(lines.index("[Me]") + 1, f"{key}={value}")
    with open(path, "w") as f:
        f.write("\n".join(lines))


def declined_offers(args, log):
    contact = udp(CONTACT, socket.SO_SNDBUF)
    addresses = [nth_address(k, network=3) for k in range(args.offerers)]
    offerers = [udp(address, socket.SO_SNDBUF) for address in addresses]
    copy = Copy(args.program, log, f"ShowMsgOnRecv=True\nMessageDesign={args.design}\n")
    copy.start()
    watch = Watch(copy, contact)
    watch.step(time.monotonic() + 8)
    for k, (address, s) in enumerate(zip(addresses, offerers)):
        send_all(s, presence("ALIVE!", address, f"Offerer{k}"))
        send_all(s, message(address, f"file:!report{k}.txt~!@~1000", f"OFFER{k}"))
    watch.step(time.monotonic() + 10)  # the windows open, the browser engine loaded first
    for k in range(args.offerers):
        probe_support.click_offer_button(f"Offerer{k} - Message", 36)
        watch.step(time.monotonic() + 2)
    declined = 0
    for s in offerers:
        while True:
            try:
                data = s.recv(70000)
            except (BlockingIOError, ConnectionRefusedError):
                break
            # The program's answer to the click: a message, scrambled with the offerer's address.
            fields = data.decode("cp1252").split("~!@~")
            if data.startswith(b"MESSG!") and len(fields) == 4 \
                    and "Declined receiving of" in unscramble(fields[3], fields[1]):
                declined += 1
    figure("d_offers_declined_by_click", f"{declined}/{args.offerers}")
    figure("d_offerers_listed_own_after_decline", f"{listed_own(copy, addresses)}/{args.offerers}")
    copy.stop(60)

    set_setting(copy, "ShowMsgOnRecv", "False")
    copy.start()
    watch = Watch(copy, contact)
    watch.step(time.monotonic() + 8)
    figure("d_offerers_listed_own_after_restart", f"{listed_own(copy, addresses)}/{args.offerers}")
    flood_start, flood_end = flood(
        watch, offerers, addresses, args.offer_count * args.offerers, args.seconds, "flood", "F"
    )
    contact_writes_three(watch, contact)

    incoming = os.path.join(copy.data, "Incoming")
    kept = sum(session.startswith("AFTER-C") for session in session_ids(os.path.join(incoming, CONTACT)))
    waiting = sum(len(set(session_ids(os.path.join(incoming, address)))) for address in addresses)
    figure("d_messages_waiting_from_offerers", waiting)
    figure("d_contact_messages_kept", f"{kept}/3")
    figure("d_probe_longest_wait_during_flood_s", f"{watch.longest_wait(flood_start, flood_end):.2f}")
    copy.stop(120)
    for s in offerers + [contact]:
        s.close()
    shutil.rmtree(copy.home, ignore_errors=True)


def conversation_windows(pid):
    """The program's conversation windows on the display, one X window of each title."""
    found = {}
    for window in probe_support.xdotool("search", "--all", "--pid", str(pid), "--name",
                                        " - Conversation$").split():
        found.setdefault(probe_support.xdotool("getwindowname", window).strip(), window)
    return list(found.values())


def type_reply(window, text):
    """Types text into window and presses Return, as the user does (xdotool)."""
    probe_support.xdotool("windowactivate", "--sync", window)
    time.sleep(0.3)
    probe_support.xdotool("type", "--delay", "10", text)
    probe_support.xdotool("key", "Return")


def first_start_trust(args, log):
    """The first start without "owncontacts.dat" after replies in strangers' conversations,
    with the history on and off ("e_on_" and "e_off_" figures)."""
    for history in (True, False):
        label = "e_on" if history else "e_off"
        contact = udp(CONTACT, socket.SO_SNDBUF)
        joiner, inviter, alone = "127.4.0.1", "127.4.0.2", "127.4.0.3"
        listed = [nth_address(k, network=5) for k in range(args.listed if history else args.listed_off)]
        strangers = [joiner, inviter, alone] + listed
        senders = {address: udp(address, socket.SO_SNDBUF) for address in (joiner, inviter, alone)}
        copy = Copy(args.program, log, "MessageDesign=:Standard Text:\n" + ("" if history else "KeepHistory=False\n"))
        copy.start()
        watch = Watch(copy, contact)
        watch.step(time.monotonic() + 8)
        # A stranger's join naming the contact; a stranger's invitation listing silent addresses.
        send_all(senders[joiner], f"MLTCT!J1~!@~{CONTACT}".encode("cp1252"))
        send_all(senders[inviter], f"MLTCT?I1~!@~{OWN},{','.join(listed)}".encode("cp1252"))
        # And one inviting this copy alone.
        send_all(senders[alone], f"MLTCT?I2~!@~{OWN}".encode("cp1252"))
        watch.step(time.monotonic() + 4)
        windows = conversation_windows(copy.process.pid)
        for k, window in enumerate(windows):
            type_reply(window, f"who is this? ({k + 1})")
            watch.step(time.monotonic() + 3)
        watch.step(time.monotonic() + 3)
        figure(f"{label}_conversation_windows_replied_in", len(windows))
        figure(f"{label}_strangers_own_during_the_run", f"{listed_own(copy, strangers)}/{len(strangers)}")
        copy.stop(60)

        # The list of the user's own contacts lost: the first start after an update.
        os.remove(os.path.join(copy.data, "owncontacts.dat"))
        copy.start()
        watch = Watch(copy, contact)
        watch.step(time.monotonic() + 8)
        figure(f"{label}_strangers_own_after_first_start", f"{listed_own(copy, strangers)}/{len(strangers)}")
        figure(f"{label}_contact_own_after_first_start", "yes" if listed_own(copy, [CONTACT]) else "no")

        # The contact's messages wait; then every stranger floods; then the contact writes 3.
        flood(watch, [contact], [CONTACT], args.contact_waiting, args.contact_waiting / FLOOD_RATE, "waiting", "W")
        flooders = [udp(address, socket.SO_SNDBUF) for address in strangers if address not in senders]
        flooders += list(senders.values())
        total = args.stranger_flood * len(strangers)
        flood_start, flood_end = flood(watch, flooders, listed + list(senders), total, total / FLOOD_RATE,
                                       "flood", "F")
        contact_writes_three(watch, contact)
        sessions = session_ids(os.path.join(copy.data, "Incoming", CONTACT))
        waiting = sum(s.startswith("W") for s in sessions)
        kept = sum(s.startswith("AFTER-C") for s in sessions)
        # Every message taken in is logged when the history is kept, also one that gave way.
        logged = received_in_history(os.path.join(copy.data, "History", CONTACT)) - kept
        figure(f"{label}_contact_waiting_after_flood", f"{waiting}/{args.contact_waiting}")
        figure(f"{label}_contact_messages_gone_for_good",
               max(0, args.contact_waiting - logged) if history else args.contact_waiting - waiting)
        figure(f"{label}_contact_new_messages_kept", f"{kept}/3")
        figure(f"{label}_probe_longest_wait_during_flood_s", f"{watch.longest_wait(flood_start, flood_end):.2f}")
        copy.stop(120)
        for s in flooders + [contact]:
            s.close()
        shutil.rmtree(copy.home, ignore_errors=True)


def main():
    parser = probe_arguments(description=__doc__.split("\n\n")[0])
    parser.add_argument("--strangers", type=int, default=8)
    parser.add_argument("--count", type=int, default=20800)
    parser.add_argument("--seconds", type=float, default=30.0)
    parser.add_argument("--shown-count", type=int, default=20000)
    parser.add_argument("--shown-size", type=int, default=6000)
    parser.add_argument("--shown-seconds", type=float, default=50.0)
    parser.add_argument("--design", default="Default")
    parser.add_argument("--own-count", type=int, default=10200)
    parser.add_argument("--own-seconds", type=float, default=30.0)
    parser.add_argument("--offerers", type=int, default=2)
    parser.add_argument("--offer-count", type=int, default=10200)
    parser.add_argument("--listed", type=int, default=20)
    parser.add_argument("--listed-off", type=int, default=62)
    parser.add_argument("--contact-waiting", type=int, default=4000)
    parser.add_argument("--stranger-flood", type=int, default=1000)
    parser.add_argument("--parts", default="abcde", help="the cases to run: a, b, c, d and e (default all)")
    args = parser.parse_args()
    log = open(args.log, "w")
    for case, run in (("a", strangers_of_before), ("c", own_senders_fill), ("b", shown_on_arrival), ("d", declined_offers),
                      ("e", first_start_trust)):
        if case in args.parts:
            run(args, log)
    log.close()


if __name__ == "__main__":
    main()
