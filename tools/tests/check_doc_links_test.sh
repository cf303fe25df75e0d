#!/usr/bin/env bash
# The link check on a small tree of its own: it names each broken file link and heading link,
# and only those (links in code, web addresses and repeated headings are not faults).
set -euo pipefail
check=$(cd "$(dirname "$0")/.." && pwd)/check-doc-links
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/sub"
cat >"$tree/a.md" <<'MD'
# Top heading

[a file](b.md), [a heading](b.md#a-heading-with-code-and-punctuation), [a folder](sub/),
[this file](#top-heading), [from the root](/sub/c.md), [the web](https://example.com/none.md)
and [a repeated heading](b.md#twice-1). Broken: [no file](nope.md), [no heading](b.md#nothing)
and ![no picture](img.png). `[in code](code.md)` is text.

```
[in a fence](fence.md)
```
MD
cat >"$tree/b.md" <<'MD'
## A heading with `code`, and punctuation!

## Twice

## Twice
MD
printf '[up](../a.md#top-heading)\n' >"$tree/sub/c.md"

status=0
out=$("$check" "$tree" 2>&1) || status=$?
expected="a.md:5: nope.md: no such file
a.md:5: b.md#nothing: no such heading in ./b.md
a.md:6: img.png: no such file"
if [ "$status" -ne 1 ] || [ "$out" != "$expected" ]; then
  echo "exit status $status, reported:" >&2
  echo "$out" >&2
  echo "expected:" >&2
  echo "$expected" >&2
  exit 1
fi
