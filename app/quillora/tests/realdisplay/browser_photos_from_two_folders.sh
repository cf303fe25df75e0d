#!/usr/bin/env bash
# photos_from_two_folders.sh in the default start: the media browser in place of the folder tree.
BROWSER=1 exec "$(dirname "$0")/photos_from_two_folders.sh"
