#!/usr/bin/env bash
# A main-window layout or string file that does not load stops Quillora before any window: a
# status other than 0 and a sentence on standard error naming the file, for every kind of
# damage in the table. Usage: damaged_layout_stops.sh <program> <scratch folder it may own>.
set -u
program=$1 scratch=$2
bundle=$(cd "$(dirname "$program")/../.." && pwd)
rm -rf "$scratch"
mkdir -p "$scratch"
trap 'rm -rf "$scratch"' EXIT

# A copy of the bundle; the program in it is a hard link (or a copy), so that it takes the
# copy as its bundle. Files are copied, not linked: the bundle resolves nothing outside itself.
copy=$scratch/Quillora.app
mkdir -p "$copy/Contents/MacOS"
for entry in "$bundle/Contents"/*; do
  [ "$(basename "$entry")" = MacOS ] || cp -a "$entry" "$copy/Contents/"
done
ln "$program" "$copy/Contents/MacOS/Quillora" 2>/dev/null || cp "$program" "$copy/Contents/MacOS/Quillora"

# Writes the damaged form `kind` of the file `target` of the copy from the good file `good`.
damage() {
  local kind=$1 target=$2 good=$3
  rm -rf "$target"
  case $kind in
    missing) ;;
    empty) : >"$target" ;;
    half) head -c $(($(wc -c <"$good") / 2)) "$good" >"$target" ;;
    last-line-lost) sed '$d' "$good" >"$target" ;;
    not-xml) printf 'this is no layout\n' >"$target" ;;
    binary) printf '\211PNG\r\n\032\n\0\0\0\rIHDR\0\0\1\0' >"$target" ;;
    other-root) sed 's/<aui /<page /; s#</aui>#</page>#' "$good" >"$target" ;;
    tag-misspelt) sed -E '0,/<(layout|strings)>/s//<\1s>/' "$good" >"$target" ;;
    no-layout) printf '<?xml version="1.0" encoding="UTF-8"?>\n<aui version="1"></aui>\n' >"$target" ;;
    folder) mkdir "$target" ;;
    unreadable) cp "$good" "$target" && chmod 000 "$target" ;;
  esac
}

failures=0
for file in MainFrame.aui stringRes.aui; do
  good=$bundle/Contents/Resources/UI/$file
  target=$copy/Contents/Resources/UI/$file
  for kind in missing empty half last-line-lost not-xml binary other-root tag-misspelt no-layout folder unreadable; do
    [ "$kind" = no-layout ] && [ "$file" = stringRes.aui ] && continue  # strings need no layout
    [ "$kind" = unreadable ] && [ "$(id -u)" = 0 ] && continue         # the superuser reads it anyway
    damage "$kind" "$target" "$good"
    QUILLORA_BACKEND=headless XDG_CONFIG_HOME=$scratch/config HOME=$scratch \
      timeout 60 "$copy/Contents/MacOS/Quillora" >"$scratch/out" 2>"$scratch/err"
    status=$?
    if [ "$status" -eq 0 ] || [ "$status" -ge 124 ] || ! grep -q "Quillora cannot start: .*$file" "$scratch/err"; then
      echo "$file, $kind: status $status, said:" >&2
      cat "$scratch/err" >&2
      failures=$((failures + 1))
    fi
    rm -rf "$target"
    cp "$good" "$target"
  done
done
[ "$failures" -eq 0 ]
