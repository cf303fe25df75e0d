# The keyboard walk's second half, shared by the folder mode and the media browser: with the
# photos' Ctrl+A just pressed in the grid (the grid's capture as `thumbnails`, the status bar in
# STATUS), Return stitches them, F10 and the arrows reach Save As..., and the Save dialog saves a
# TIFF by keys alone into Pictures, whose own files must then be that TIFF alone. Checks the TIFF
# against the crop frame the result view showed.
ticked_photos_to_saved_tiff() {
  all_ticked() { capture ticked && changed thumbnails ticked "$STATUS" 0.01; }
  wait_until 10 "Ctrl+A in the grid ticked the photos" all_ticked
  xdotool key Return
  wait_until 120 "Return stitched the photos into the result view" result_view_shown

  MENU=$FILE_MENU
  xdotool key F10
  menu_open() { capture menu && changed result menu "$MENU" 0.05; }
  wait_until 10 "F10 opened the File menu" menu_open
  # Down skips what cannot be chosen: Start Over, Open Panorama..., then Save As...
  xdotool key Down Down
  on_save_as() { capture save_as && changed menu save_as "$MENU" 0.01; }
  wait_until 10 "the arrows moved in the menu" on_save_as
  xdotool key Return
  DIALOG=560x300+520+350
  dialog_open() { capture dialog && changed result dialog "$DIALOG" 0.1; }
  wait_until 20 "Return on Save As... opened the Save dialog" dialog_open
  dialog_focused() { [ "$(xdotool getwindowfocus)" = "$(dialog_window)" ]; }
  wait_until 10 "the Save dialog has the keyboard" dialog_focused

  FORMAT=336x34+688+397        # the Format drop-down with the ring around it
  FORMAT_LIST=320x120+696+426  # below it, where its list opens
  capture before_tabs
  # From the name field: Browse..., Cancel, Save, then round to Format.
  xdotool key Tab Tab Tab Tab
  format_focused() { capture focused && changed before_tabs focused "$FORMAT" 0.01; }
  wait_until 10 "Tab brought the ring to the Format drop-down" format_focused
  xdotool key space Down Down Up  # TIFF is the second format
  tiff_marked() { capture tiff && changed focused tiff "$FORMAT_LIST" 0.05; }
  wait_until 10 "Space opened the format list and the arrows moved in it" tiff_marked
  xdotool key Return
  list_closed() { capture chosen && changed tiff chosen "$FORMAT_LIST" 0.05; }
  wait_until 10 "Return chose the format and closed the list" list_closed
  xdotool key Return
  saved() { [ -n "$(find "$HOME/Pictures" -maxdepth 1 -name '*.TIF' -size +0)" ]; }
  wait_until 60 "the panorama is saved as a .TIF" saved
  capture saved

  tiff=$(find "$HOME/Pictures" -maxdepth 1 -name '*.TIF' | head -1)
  [ "$(find "$HOME/Pictures" -maxdepth 1 -type f | wc -l)" -eq 1 ] || fail "more than the TIFF was saved: $(ls "$HOME/Pictures")"
  read -r file_type width height <<<"$(identify -format '%m %w %h\n' "$tiff" | head -1)"
  [ "$file_type" = TIFF ] || fail "the .TIF file holds $file_type"
  convert "$tiff" -format '%[fx:mean]' info: >/dev/null 2>&1 || fail "the TIFF does not decode whole"

  # The panorama's crop frame in the result view, a white line: its first and last pixels along a
  # row through the sky and a column through the middle of the picture.
  white_ends() {
    convert "$OUT/saved.png" -crop "$1" txt:- | awk -F'[,:]' -v col="$2" 'tolower($0) ~ /#ffffff/ {
      v = $col; if (first == "") first = v; last = v } END { print last - first + 1 }'
  }
  frame_width=$(white_ends 1420x1+0+300 1)
  frame_height=$(white_ends 1x740+800+52 2)
  echo "saved $(basename "$tiff"): $width x $height; the crop frame on screen $frame_width x $frame_height"
  [ "$frame_height" -gt 100 ] || fail "no crop frame found in the result view"
  # The saved picture is what the frame holds: the same shape, within a pixel of the frame's line.
  ratio_off=$(awk -v w="$width" -v h="$height" -v fw="$frame_width" -v fh="$frame_height" \
    'BEGIN { d = (w / h) / (fw / fh) - 1; print (d < 0 ? -d : d) }')
  below "$ratio_off" 0.01 || fail "the TIFF is $width x $height, not the shape of the crop frame"
  [ "$width" -gt 2048 ] || fail "the TIFF is no wider than one photo: $width x $height"
}
