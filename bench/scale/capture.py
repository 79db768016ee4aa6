#!/usr/bin/env python3
"""Records every datagram to the datagram port on the loopback device: time, source,
destination and the six-character command (or "junk"), one line each, until stopped."""
import signal, socket, struct, sys, time

PORT = 3878
ETH_P_ALL = 0x0003
out = open(sys.argv[1], 'w', buffering=1 << 16)
s = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.htons(ETH_P_ALL))
s.setsockopt(socket.SOL_SOCKET, 33, 1 << 27)  # SO_RCVBUFFORCE: keep up with bursts
s.bind(('lo', 0))
open(sys.argv[1] + '.ready', 'w').close()
running = True
def stop(*_):
    global running
    running = False
signal.signal(signal.SIGTERM, stop)
s.settimeout(0.2)
while running:
    try:
        frame, address = s.recvfrom(128)
    except socket.timeout:
        continue
    except InterruptedError:
        continue
    if address[2] != 0:  # the copy that arrives (PACKET_HOST), not the one that leaves
        continue
    ip = frame[14:]
    if len(ip) < 28 or ip[0] >> 4 != 4 or ip[9] != 17:
        continue
    header = (ip[0] & 15) * 4
    dport = struct.unpack('!H', ip[header + 2:header + 4])[0]
    if dport != PORT:
        continue
    payload = ip[header + 8:header + 14]
    kind = payload.decode('latin-1') if len(payload) == 6 and payload.isascii() and payload.decode('ascii').isprintable() else 'junk'
    out.write('%.6f %s %s %s\n' % (time.time(), socket.inet_ntoa(ip[12:16]), socket.inet_ntoa(ip[16:20]), kind))
out.close()
