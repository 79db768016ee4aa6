#!/usr/bin/env python3
"""Writes the content that the program packs into itself, under resources/content/.

Everything here is drawn, written or synthesised by this script; the output is kept
in version control so that building the program needs no Python. Run it again after
changing a drawing, a page or a sound and commit the changed files:

    python3 resources/generate/generate.py

Needs Python 3 and Pillow (Debian: python3-pil).
"""

import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import contacts  # noqa: E402
import designs  # noqa: E402
import emoticons  # noqa: E402
import sounds  # noqa: E402

CONTENT = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "content")

FOLDERS = ["AQUALINES", "CARTOON", "CORPORATE", "DEFAULT", "OLDSTYLE", "USERIMAGES", "SOUNDS", "EMOTES"]


def clean(folder):
    """Empties a content folder, keeping dot-files (they are never packed)."""
    os.makedirs(folder, exist_ok=True)
    for name in os.listdir(folder):
        if not name.startswith("."):
            os.remove(os.path.join(folder, name))


def main():
    for name in FOLDERS:
        clean(os.path.join(CONTENT, name))
    designs.write(CONTENT)
    contacts.write(os.path.join(CONTENT, "USERIMAGES"))
    sounds.write(os.path.join(CONTENT, "SOUNDS"))
    emoticons.write(os.path.join(CONTENT, "EMOTES"))
    for name in FOLDERS:
        count = len([f for f in os.listdir(os.path.join(CONTENT, name)) if not f.startswith(".")])
        print(f"{name}: {count} files")


if __name__ == "__main__":
    main()
