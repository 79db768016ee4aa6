#!/usr/bin/env bash
# Signs a program file for the self-update: appends an 80-byte trailer to PROGRAM
#   "VARLOSG1"  8 bytes of magic
#   key id      the first 8 bytes of the SHA-256 of the raw 32-byte Ed25519 public key
#   signature   the 64-byte Ed25519 signature of every byte of PROGRAM before the trailer
# PRIVATE_KEY is an Ed25519 key in PEM (openssl genpkey -algorithm ed25519 -out key.pem).
# Prints the PublisherKey value ("Me" section of the settings) that accepts the file.
# The build never signs; a release is signed by hand with the publisher's key.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 PRIVATE_KEY PROGRAM" >&2
  exit 2
fi
key=$1
program=$2
[ -r "$key" ] || { echo "$0: cannot read $key" >&2; exit 1; }
[ -f "$program" ] && [ -w "$program" ] || { echo "$0: cannot write $program" >&2; exit 1; }

size=$(stat -c %s "$program")
if [ "$size" -ge 80 ] && [ "$(tail -c 80 "$program" | head -c 8 | tr -d '\0')" = "VARLOSG1" ]; then
  echo "$0: $program is signed already" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The raw public key is the last 32 bytes of its DER form.
openssl pkey -in "$key" -pubout -outform DER | tail -c 32 > "$work/public.raw"
[ "$(stat -c %s "$work/public.raw")" -eq 32 ] || { echo "$0: $key is no Ed25519 key" >&2; exit 1; }
openssl dgst -sha256 -binary "$work/public.raw" | head -c 8 > "$work/keyid"
openssl pkeyutl -sign -inkey "$key" -rawin -in "$program" -out "$work/signature"
[ "$(stat -c %s "$work/signature")" -eq 64 ] || { echo "$0: signing failed" >&2; exit 1; }

printf 'VARLOSG1' > "$work/trailer"
cat "$work/keyid" "$work/signature" >> "$work/trailer"
cat "$work/trailer" >> "$program"
echo "PublisherKey=$(base64 -w0 < "$work/public.raw")"
