#!/usr/bin/env bash
# The uploader trial of tools/order-server/README.md, run block by block from the README itself
# as a person would run it, with the server stopped and started again in the middle of the
# upload. Remsa's standard error at the default level must hold nothing but words for people.
#   remsa_by_hand.sh SOURCE BUILD OUT
set -euo pipefail
source_dir=$1 BUILD=$2 out=$3
readme="$source_dir/tools/order-server/README.md"
WORK="$out/work"
SERVER= REMSA=
cleanup() {
  local status=$?
  for process in $REMSA $SERVER; do kill "$process" 2>/dev/null || true; wait "$process" 2>/dev/null || true; done
  if [ "$status" -ne 0 ] && [ -f "$WORK/stderr" ]; then echo "--- standard error:"; cat "$WORK/stderr"; fi
  rm -rf "$WORK"
}
trap cleanup EXIT
rm -rf "$WORK"
mkdir -p "$WORK"
fail() {
  echo "$*"
  exit 1
}

# The shell block after the marker line "<!-- remsa-by-hand: NAME -->".
block() {
  local text
  text=$(sed -n "/^<!-- remsa-by-hand: $1 -->\$/,/^\`\`\`\$/p" "$readme" | sed '1,2d;$d')
  [ -n "$text" ] || fail "the README has no block \"$1\""
  printf '%s\n' "$text"
}
setup=$(block set-up) restart=$(block restart) check=$(block check)

cd "$source_dir"
# Nothing of this machine's session reaches the trial: no display, the default log level. Like
# many a person's machine it names a proxy (one that refuses everything), which must not matter.
unset DISPLAY WAYLAND_DISPLAY QUILLORA_LOG no_proxy NO_PROXY
export http_proxy=http://127.0.0.1:9 HTTP_PROXY=http://127.0.0.1:9 all_proxy=http://127.0.0.1:9
exec 3>&2 2>"$WORK/stderr"
eval "$setup"

# Mid-upload: the server holds the first chunk (of five), not the whole picture.
stored="$WORK/store/uploads/$ORDER/1-1.bin"
held=0 waited=$SECONDS
while [ "$held" -lt 5000000 ]; do
  kill -0 "$REMSA" 2>/dev/null || fail "Remsa ended before the server held a chunk"
  [ $((SECONDS - waited)) -lt 90 ] || fail "the server held no chunk after 90 seconds"
  sleep 0.02
  held=$(stat -c %s "$stored" 2>/dev/null || echo 0)
done
eval "$restart"
[ "$held" -lt 23000000 ] || fail "the picture was whole before the server stopped; nothing was resumed"

eval "$check" >"$WORK/check.out" || fail "the check failed: $(cat "$WORK/check.out")"
SERVER= REMSA=
exec 2>&3
result=$(cat "$WORK/check.out")
[ "$result" = $'1\nstate="completed"' ] || fail "after the upload: $result"
echo "order $ORDER completed once; the server's copy is the picture"

# What Remsa said: nothing of its inner workings (names of its routines, codes, traces).
if grep -E 'CRems|iUpload|Ruzazura|DoUpload|szLocalMD5|return iUploaded|the result = ' "$WORK/stderr"; then
  fail "Remsa's standard error holds internal lines"
fi
