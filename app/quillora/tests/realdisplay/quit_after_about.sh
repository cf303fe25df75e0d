#!/usr/bin/env bash
# After Help > About was opened and closed, each way of quitting still ends the program at
# once: Ctrl+Q, File > Quit Quillora and the window's close box.
. "$(dirname "$0")/screen.sh"
start_screen
mkdir -p "$HOME/Pictures"
quillora_ends_by_itself

HELP_TITLE="105 10"
ABOUT_ITEM="125 100"     # the last item of the Help menu
QUIT_ITEM="60 213"       # the last item of the File menu
CLOSE_BOX="1583 36"      # the main window's close box
ABOUT_BOX=400x200+600+400

for way in ctrl_q file_quit close_box; do
  start_quillora
  wait_until 30 "the photo step is ready" photo_step_ready_in_pictures
  choose_menu_item "$HELP_TITLE" "$ABOUT_ITEM" "$HELP_MENU" start
  about_shown() { capture "about_$way" && ! below "$(distance_between "about_$way" start "$ABOUT_BOX")" 0.05; }
  wait_until 20 "the About box is shown" about_shown
  xdotool key Escape
  about_gone() { capture "closed_$way" && below "$(distance_between "closed_$way" start "$ABOUT_BOX")" 0.02; }
  wait_until 10 "Escape closed the About box" about_gone
  case $way in
    ctrl_q) xdotool key ctrl+q ;;
    file_quit)
      capture before_quit
      choose_menu_item "25 10" "$QUIT_ITEM" "$FILE_MENU" before_quit
      ;;
    close_box) click "$CLOSE_BOX" ;;
  esac
  wait_until_quillora_ended 8 "$way after About ends Quillora"
  echo "$way after About: Quillora ended"
done
