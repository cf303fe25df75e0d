#!/usr/bin/env bash
# Quillora started headless ends with status 0 within 5 seconds of SIGTERM, and writes nothing
# to standard output (diagnostics go to standard error).
set -u
program=$1
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$program" >"$out" &
pid=$!
# Ready once the SIGTERM handler is installed (bit 15 of the caught-signal mask).
for _ in $(seq 1 500); do
  mask=$(awk '/^SigCgt:/ {print $2}' "/proc/$pid/status" 2>/dev/null) || break
  [ -n "$mask" ] && (( (16#$mask >> 14) & 1 )) && break
  sleep 0.01
done
kill -TERM "$pid"
for _ in $(seq 1 50); do
  if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid"
    status=$?
    [ "$status" -eq 0 ] || { echo "Quillora ended with status $status" >&2; exit 1; }
    [ -s "$out" ] && { echo "Quillora wrote to standard output:" >&2; cat "$out" >&2; exit 1; }
    exit 0
  fi
  sleep 0.1
done
echo "Quillora still runs 5 seconds after SIGTERM" >&2
kill -KILL "$pid"
exit 1
