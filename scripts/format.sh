#!/usr/bin/env bash
# Formats every C++ source of the tree with the project's .clang-format, or with
# --check only reports the files that differ from it (and fails when one does).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
format=$(command -v clang-format-14 || command -v clang-format || true)
[ -n "$format" ] || { echo "clang-format is not installed (scripts/deps.sh installs it)" >&2; exit 1; }
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--check" ]; then
  "$format" --dry-run --Werror "${files[@]}"
  echo "format check: ${#files[@]} files as .clang-format has them"
else
  "$format" -i "${files[@]}"
fi
