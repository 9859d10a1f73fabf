#!/usr/bin/env bash
# Runs PROGRAM under openbox, a light window manager, on the X display named
# by DISPLAY (an Xvfb of xvfb-run's): openbox starts the program once it
# manages the screen and is told to end when the program has ended, so each
# window the program shows gets the frame (title bar, borders) an
# administrator's desktop draws around it.
# usage: scripts/hv-under-openbox.sh PROGRAM [ARG...]
# Exit status: the program's; 1 when openbox ended before the program ran;
# 77 when openbox is not installed; 64 bad command line.
set -u
[ $# -ge 1 ] || { echo "usage: $0 PROGRAM [ARG...]" >&2; exit 64; }
command -v openbox >/dev/null || { echo "$0: openbox is not installed" >&2; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
{
  printf '#!/usr/bin/env bash\n'
  printf '%q ' "$@"
  printf '\necho $? > %q\nexec openbox --exit\n' "$work/rc"
} > "$work/run"
chmod 700 "$work/run"
# No user configuration: the packaged defaults (/etc/xdg/openbox), as on a
# fresh desktop. openbox runs --startup's command once the screen is its.
HOME=$work openbox --startup "$work/run"
if [ ! -s "$work/rc" ]; then
  echo "$0: openbox ended before $1 ran" >&2
  exit 1
fi
exit "$(cat "$work/rc")"
