"""What the measuring scripts of bench/ share: the program's datagram scrambler and the
process figures read from /proc."""
import os


# ---- the datagram scrambler of the message command (the program's own key hash and generator)

def _offsets(key):
    h, s1, s2 = 0, 0, 0
    for ch in key.encode("cp1252"):
        h ^= ((ch << s1) ^ (ch << s2)) & 0xFFFFFFFF
        s1 = (s1 + 3) % 24
        s2 = (s2 + 7) % 19
    state = 0x3C6EF35F ^ h
    while True:
        state = (state * 1664525 + 1013904223) & 0xFFFFFFFF
        yield ((state >> 8) * 96) >> 24


def _transform(key, text, sign):
    offsets = _offsets(key)
    out = bytearray()
    for c in text.encode("cp1252"):
        if 32 <= c <= 126:
            c = ((c - 32) + sign * next(offsets)) % 95 + 32
        out.append(c)
    return out.decode("cp1252")


def scramble(key, text):
    return _transform(key, text, 1)


def unscramble(key, text):
    return _transform(key, text, -1)


# ---- processes

def children(pid):
    out = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                line = f.read()
        except OSError:
            continue
        if int(line[line.rindex(")") + 2:].split()[1]) == pid:
            out.append(int(entry))
    return out


def proc_fields(path, names):
    """The first number of each "Name:" line of a /proc file, for the names asked (0 when absent)."""
    values = dict.fromkeys(names, 0)
    with open(path) as f:
        for line in f:
            name, _, rest = line.partition(":")
            if name in values:
                values[name] = int(rest.split()[0])
    return values
