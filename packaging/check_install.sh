#!/usr/bin/env bash
# Installs the build into a scratch prefix (DESTDIR) and checks what a desktop
# and a user find there: the programs, which run from the prefix; the desktop
# entry and the MIME type, as the desktop's own tools read them; the icons;
# the manual, found by the installed program; the man pages and documents.
# usage: check_install.sh BUILD_DIR VERSION
source "$(dirname "$0")/check_common.sh" "$@"

DESTDIR=$scratch cmake --install "$build" --prefix /usr >/dev/null
root=$scratch/usr
share=$root/share

for f in bin/kestrel bin/kestrel-cli bin/kestrel-plcsim \
  share/applications/kestrel.desktop share/mime/packages/kestrel.xml \
  share/icons/hicolor/scalable/apps/kestrel.svg \
  share/kestrel/kestrel_help.html share/kestrel/kestrel_help.pdf share/kestrel/kestrel_home.html \
  share/man/man1/kestrel.1.gz share/man/man1/kestrel-cli.1.gz share/man/man1/kestrel-plcsim.1.gz \
  share/doc/kestrel/README.md share/doc/kestrel/LICENSE share/doc/kestrel/THIRD-PARTY \
  share/doc/kestrel/copyright share/doc/kestrel/demo.dt3; do
  [ -s "$root/$f" ] || fail "missing or empty: $f"
done
for f in kestrel kestrel-cli kestrel-plcsim; do
  [ -x "$root/bin/$f" ] || fail "not executable: bin/$f"
done
# libcurl (with its thirty-odd libraries) is loaded when FTP is first used, so
# that a start does not pay for it: no program names it among the libraries
# the system loads before main.
for f in kestrel kestrel-cli kestrel-plcsim; do
  needed=$(readelf -d "$root/bin/$f" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')
  [ -n "$needed" ] || fail "readelf shows no libraries for bin/$f"
  if grep -q '^libcurl' <<<"$needed"; then fail "bin/$f needs libcurl at start"; fi
done
# Nothing outside the prefix's usual folders (no test programs, no build tools).
extra=$(cd "$root" && find . -type f | grep -vE '^\./(bin/kestrel(-cli|-plcsim)?|share/(applications|mime/packages|icons/hicolor|kestrel|man/man1|doc/kestrel)/.*)$' || true)
[ -z "$extra" ] || fail "unexpected files: $extra"

# Each PNG is as large as the folder it lies in says.
pngs=0
for png in "$share"/icons/hicolor/*x*/apps/kestrel.png; do
  size=$(basename "$(dirname "$(dirname "$png")")")
  file -b "$png" | grep -q "^PNG image data, ${size/x/ x }," || fail "$png is not a $size PNG: $(file -b "$png")"
  pngs=$((pngs + 1))
done
[ "$pngs" -ge 6 ] || fail "only $pngs PNG sizes"
xmllint --noout "$share/icons/hicolor/scalable/apps/kestrel.svg"

# The desktop entry and the MIME type agree, and the desktop's tools take them.
desktop=$share/applications/kestrel.desktop
desktop-file-validate "$desktop"
grep -qx 'Exec=kestrel %f' "$desktop" || fail "Exec does not pass the file: $(grep ^Exec= "$desktop")"
grep -qx 'Icon=kestrel' "$desktop" || fail "Icon is not the installed icon"
grep -q '^Name\[ja\]=' "$desktop" && grep -q '^Comment\[ja\]=' "$desktop" || fail "no Japanese name or comment"
mime=$share/mime/packages/kestrel.xml
xmllint --noout "$mime"
type=$(xmllint --xpath 'string(//*[local-name()="mime-type"]/@type)' "$mime")
glob=$(xmllint --xpath 'string(//*[local-name()="glob"]/@pattern)' "$mime")
[ "$glob" = "*.dt3" ] || fail "the MIME type's glob is '$glob'"
grep -qx "MimeType=$type;" "$desktop" || fail "the desktop entry does not handle $type"
# (It notes that the scratch folder is not on the search path: true, and no fault.)
out=$(update-mime-database "$share/mime" 2>&1) || fail "update-mime-database: $out"
grep -qx "50:$type:\*.dt3" "$share/mime/globs2" || fail "update-mime-database did not take *.dt3"
update-desktop-database "$share/applications"
grep -qx "$type=kestrel.desktop;" "$share/applications/mimeinfo.cache" ||
  fail "update-desktop-database does not name kestrel.desktop for $type"

# Man pages are compressed troff that formats without a warning.
for page in "$share"/man/man1/*.1.gz; do
  out=$(zcat "$page" | groff -man -ww -z -Tutf8 2>&1) || fail "$page: $out"
  [ -z "$out" ] || fail "$page: $out"
  zcat "$page" | grep -q "Kestrel $version" || fail "$page does not carry the version"
done

# The installed programs run from the prefix; the installed kestrel finds its
# manual there and names the settings file of a start without one.
cd "$scratch"
[ "$("$root/bin/kestrel-cli" --version)" = "kestrel-cli $version" ] || fail "kestrel-cli --version"
"$root/bin/kestrel-plcsim" --help | grep -q '^usage: kestrel-plcsim' || fail "kestrel-plcsim --help"
[ "$("$root/bin/kestrel-plcsim" --version)" = "kestrel-plcsim $version" ] || fail "kestrel-plcsim --version"
[ "$(env -u DISPLAY "$root/bin/kestrel" --version)" = "kestrel $version" ] || fail "kestrel --version"
help=$(env -u DISPLAY XDG_CONFIG_HOME="$scratch/config" "$root/bin/kestrel" --help)
grep -qxF "manual:   $share/kestrel/kestrel_help.html" <<<"$help" || fail "kestrel --help: $help"
grep -qxF "settings: $scratch/config/kestrel/Kestrel.ini (made on the first save)" <<<"$help" ||
  fail "kestrel --help: $help"
echo "check_install: the layout under $root is complete"
