#!/usr/bin/env bash
# Builds the Debian package from a built tree into a temporary folder and checks what a
# user would get from it: the files in their places, the run-time dependencies, a desktop
# entry and AppStream data that the validators accept, icons of the right sizes, and
# programs that start and name the project's version, and a command-line tool that prints
# through its drawing module.
# Usage: check-package.sh BUILD_DIR APP_ID VERSION
set -euo pipefail

build=$1 app_id=$2 version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "ERRORE: $*" >&2; failures=$((failures + 1)); }

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; echo "ERRORE: cpack non ha creato il pacchetto" >&2; exit 1; }
deb="$work/out/stockaro_${version}_amd64.deb"
[ -f "$deb" ] || { ls "$work/out" >&2; echo "ERRORE: manca $(basename "$deb")" >&2; exit 1; }

# The fields of the package.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = stockaro ] || fail "nome del pacchetto: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "versione del pacchetto: $(field Version)"
[ "$(field Architecture)" = amd64 ] || fail "architettura: $(field Architecture)"
depends=$(field Depends)
for needed in fonts-liberation2 xdg-utils qt6-qpa-plugins qt6-translations-l10n \
  libqt6widgets6 libqt6printsupport6 libqt6svg6 libqt6core6 libc6; do
  grep -Eq "(^|, )$needed( |,|$)" <<<"$depends" || fail "manca la dipendenza $needed: $depends"
done

# The files: exactly the programs and the program's shared files, nothing of the build.
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' | grep -v '/$' | sort >"$work/files"
cat >"$work/expected" <<LIST
/usr/bin/stockaro
/usr/bin/stockaro-cli
/usr/lib/stockaro/libstockaro-draw.so
/usr/share/applications/$app_id.desktop
/usr/share/icons/hicolor/128x128/apps/$app_id.png
/usr/share/icons/hicolor/256x256/apps/$app_id.png
/usr/share/icons/hicolor/48x48/apps/$app_id.png
/usr/share/icons/hicolor/scalable/apps/$app_id.svg
/usr/share/metainfo/$app_id.metainfo.xml
/usr/share/stockaro/Guida.pdf
LIST
sort -o "$work/expected" "$work/expected"
diff -u "$work/expected" "$work/files" >&2 || fail "i file del pacchetto non sono quelli attesi"

dpkg-deb -x "$deb" "$work/root"
root=$work/root

desktop-file-validate "$root/usr/share/applications/$app_id.desktop" ||
  fail "la voce di menu non è valida"
appstreamcli validate --no-net --explain "$root/usr/share/metainfo/$app_id.metainfo.xml" ||
  fail "i dati AppStream non sono validi"
grep -q "^Icon=$app_id$" "$root/usr/share/applications/$app_id.desktop" ||
  fail "la voce di menu non usa l'icona $app_id"
grep -q '^Name\[it\]=' "$root/usr/share/applications/$app_id.desktop" ||
  fail "la voce di menu non ha il nome italiano"
grep -q '^Comment\[it\]=' "$root/usr/share/applications/$app_id.desktop" ||
  fail "la voce di menu non ha il commento italiano"
grep -q '<p xml:lang="it">' "$root/usr/share/metainfo/$app_id.metainfo.xml" ||
  fail "i dati AppStream non hanno la descrizione italiana"

for size in 48 128 256; do
  png="$root/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
  file -b "$png" | grep -q "PNG image data, $size x $size" ||
    fail "icona ${size}x${size}: $(file -b "$png")"
done
grep -q '<svg' "$root/usr/share/icons/hicolor/scalable/apps/$app_id.svg" ||
  fail "l'icona scalabile non è un disegno SVG"
head -c 5 "$root/usr/share/stockaro/Guida.pdf" | grep -q '%PDF-' || fail "la guida non è un PDF"

# The programs as installed start and name the version, without a display.
for program in stockaro stockaro-cli; do
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/$program" --version) ||
    fail "$program --version non riesce"
  case "$out" in
    *" $version") ;;
    *) fail "$program --version: \"$out\"" ;;
  esac
done

# The tool as installed prints, through its drawing module, without a display.
data=$work/data
mkdir -p "$data"
printf 'Codice articolo;Descrizione\nPK-1;Prova del pacchetto\n' >"$data/prova.csv"
cli() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/stockaro-cli" --cartella "$data" "$@"; }
cli importa "$data/prova.csv" >/dev/null || fail "stockaro-cli importa non riesce"
cli stampa scheda 1 --pdf "$data/scheda.pdf" >/dev/null || fail "stockaro-cli stampa non riesce"
head -c 5 "$data/scheda.pdf" 2>/dev/null | grep -q '%PDF-' || fail "la stampa non è un PDF"

[ "$failures" -eq 0 ] || { echo "$failures controlli del pacchetto non riusciti" >&2; exit 1; }
echo "Pacchetto $(basename "$deb") controllato: $(wc -l <"$work/files") file, dipendenze: $depends"
