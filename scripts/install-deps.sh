#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running Stockaro need,
# but only those that are missing, so a second run costs nothing. With --desktop-checks
# it also installs what looking at the windows on a virtual screen takes (Xvfb,
# screenshots, simulated input), which the tests themselves never use.
set -euo pipefail

packages=(
  cmake ninja-build g++ make
  qt6-base-dev qt6-svg-dev libqt6svg6 qt6-qpa-plugins qt6-translations-l10n
  fonts-liberation2 fonts-dejavu-core fonts-dejavu-extra
  libgtest-dev ccache pkg-config
  libxlsxwriter-dev libzip-dev libquazip1-qt6-dev libzint-dev libzxing-dev
  xdg-utils desktop-file-utils appstream
  poppler-utils
)
if [ "${1:-}" = "--desktop-checks" ]; then
  packages+=(xvfb xauth imagemagick xdotool)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installazione dei pacchetti mancanti: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
