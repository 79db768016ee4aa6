#!/usr/bin/env bash
# Signs a program file for the self-update: appends a 112-byte trailer to PROGRAM
#   "VARLOSG2"  8 bytes of magic
#   key id      the first 8 bytes of the SHA-256 of the raw 32-byte Ed25519 public key
#   version     VERSION in ASCII, filled up to 32 bytes with zero bytes
#   signature   the 64-byte Ed25519 signature of every byte before it: PROGRAM as it
#               was, the magic, the key id and the version
# VERSION is the version the build is released as ("1.0.1033"); a copy takes the build
# only from a peer that announces that version, and only when it is newer than its own.
# PRIVATE_KEY is an Ed25519 key in PEM (openssl genpkey -algorithm ed25519 -out key.pem).
# Prints the PublisherKey value ("Me" section of the settings) that accepts the file.
# The build never signs; a release is signed by hand with the publisher's key.
set -euo pipefail

if [ $# -ne 3 ]; then
  echo "usage: $0 PRIVATE_KEY PROGRAM VERSION" >&2
  exit 2
fi
key=$1
program=$2
version=$3
[ -r "$key" ] || { echo "$0: cannot read $key" >&2; exit 1; }
[ -f "$program" ] && [ -w "$program" ] || { echo "$0: cannot write $program" >&2; exit 1; }
# Three whole numbers of -32768 to 32767, as the program reads a version.
if ! [[ "$version" =~ ^(-?[0-9]+)\.(-?[0-9]+)\.(-?[0-9]+)$ ]]; then
  echo "$0: $version is no version (three numbers separated by \".\")" >&2
  exit 1
fi
for part in "${BASH_REMATCH[@]:1}"; do
  if [ "${#part}" -gt 6 ] || [ "$part" -lt -32768 ] || [ "$part" -gt 32767 ]; then
    echo "$0: $version is no version (each number from -32768 to 32767)" >&2
    exit 1
  fi
done

size=$(stat -c %s "$program")
for trailer in "112 VARLOSG2" "80 VARLOSG1"; do
  set -- $trailer
  if [ "$size" -ge "$1" ] && [ "$(tail -c "$1" "$program" | head -c 8 | tr -d '\0')" = "$2" ]; then
    echo "$0: $program is signed already" >&2
    exit 1
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The raw public key is the last 32 bytes of its DER form.
openssl pkey -in "$key" -pubout -outform DER | tail -c 32 > "$work/public.raw"
[ "$(stat -c %s "$work/public.raw")" -eq 32 ] || { echo "$0: $key is no Ed25519 key" >&2; exit 1; }
{
  printf 'VARLOSG2'
  openssl dgst -sha256 -binary "$work/public.raw" | head -c 8
  printf '%s' "$version"
  head -c $((32 - ${#version})) /dev/zero
} > "$work/head"
[ "$(stat -c %s "$work/head")" -eq 48 ] || { echo "$0: cannot build the trailer" >&2; exit 1; }
cat "$program" "$work/head" > "$work/signed"
openssl pkeyutl -sign -inkey "$key" -rawin -in "$work/signed" -out "$work/signature"
[ "$(stat -c %s "$work/signature")" -eq 64 ] || { echo "$0: signing failed" >&2; exit 1; }

cat "$work/head" "$work/signature" >> "$program"
echo "PublisherKey=$(base64 -w0 < "$work/public.raw")"
