#!/usr/bin/env bash
# Quillora started headless ends with status 0 within 5 seconds of SIGTERM.
set -u
program=$1
"$program" &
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
    exit 0
  fi
  sleep 0.1
done
echo "Quillora still runs 5 seconds after SIGTERM" >&2
kill -KILL "$pid"
exit 1
