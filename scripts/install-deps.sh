#!/usr/bin/env bash
# Installs the Debian packages that building, testing, packaging and running Stockaro
# need, but only those that are missing, so a second run costs nothing. With
# --desktop-checks it also installs what looking at the windows on a virtual screen takes
# (Xvfb, a window manager that frames and stacks the dialogs as a desktop would,
# screenshots, simulated input), which the tests themselves never use; with --fuzz the
# compiler and runtime that only `make fuzz` builds with.
set -euo pipefail

packages=(
  # building
  cmake ninja-build g++ make ccache pkg-config
  qt6-base-dev qt6-svg-dev
  # spreadsheets, zip archives and barcodes
  zlib1g-dev libisal-dev libzip-dev libzint-dev libzxing-dev
  # running: the SVG pictures, the platform plugins that draw the windows, Qt's Italian
  # dialog texts, the fonts the windows and the guide name (the guide's italics come from
  # the extra DejaVu faces), the desktop's opener of files and links
  libqt6svg6 qt6-qpa-plugins qt6-translations-l10n
  fonts-liberation2 fonts-dejavu-core fonts-dejavu-extra
  xdg-utils
  # tests: GoogleTest, the PDF texts the print tests read, the spreadsheet program that
  # reads back every exported and saved-again file, a second reader of the workbooks
  # (openpyxl), setpriv, through which the tests
  # that need a user other than root run as one, and strace, with which a test makes the
  # system's own writes and flushes fail one at a time
  libgtest-dev poppler-utils libreoffice-calc-nogui python3-openpyxl util-linux strace
  # the package and its checks: dpkg-shlibdeps and `file` find the libraries, the
  # validators check the desktop entry and the AppStream data
  dpkg-dev file desktop-file-utils appstream
  # make bench: the search and the low-stock list measured against SQLite on the same cards
  sqlite3
  # the benchmarks: /usr/bin/time measures the peak memory of the tool they run
  time
)
case "${1:-}" in
  --desktop-checks) packages+=(xvfb xauth openbox imagemagick xdotool) ;;
  # make fuzz alone needs clang and its libFuzzer runtime
  --fuzz) packages+=(clang libclang-rt-14-dev) ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installazione dei pacchetti mancanti: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  cat >&2 <<MESSAGE
Per installare i pacchetti mancanti servono i privilegi di amministratore, ma questo
utente non è root e il comando sudo non è disponibile. Eseguire come root:

  apt-get update && apt-get install --no-install-recommends ${missing[*]}

oppure, sempre come root, "bash scripts/install-deps.sh $*"; poi ripetere il comando make.
MESSAGE
  exit 1
fi
# sudo clears the environment, so the setting goes on the command line.
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y -q --no-install-recommends "${missing[@]}"
