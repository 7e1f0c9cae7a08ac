#!/usr/bin/env bash
# restricted-fonts.sh OUTDIR: writes OUTDIR/fonts.conf, a fontconfig setup that sees only what a fresh
# machine has after scripts/deps.sh: the DejaVu fonts of the base system and the font folders of the
# packages deps.sh installs. Tests run under it with FONTCONFIG_FILE, so a font that only this
# machine happens to have (another package pulled it in) cannot make them pass.
set -euo pipefail
out=$1
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
. "$root/scripts/deps.sh"

font_dirs() {  # the folders holding the font files of the given packages
    local p
    for p in "$@"; do
        dpkg -L "$p" 2>/dev/null | grep -E '^/usr/share/fonts/.*\.(ttf|otf|ttc|pfb|pcf|pcf\.gz)$' || true
    done | xargs -r -n1 dirname | sort -u
}

mkdir -p "$out/conf.d" "$out/cache"
rm -f "$out"/conf.d/*.conf
# The system's rules (aliases such as Arial -> Liberation Sans, hinting), but none that adds folders:
# a rule file naming a <dir> or including more files (the user's own fonts) is left out.
for f in /etc/fonts/conf.d/*.conf; do
    [ -e "$f" ] || continue
    grep -q -E '<(dir|include)[ >]' "$f" || cp "$f" "$out/conf.d/"
done
{
    echo '<?xml version="1.0"?>'
    echo '<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">'
    echo '<fontconfig>'
    font_dirs fonts-dejavu-core "${KALVENOR_PACKAGES[@]}" | sed 's|.*|  <dir>&</dir>|'
    echo "  <cachedir>$out/cache</cachedir>"
    echo "  <include>$out/conf.d</include>"
    echo '</fontconfig>'
} >"$out/fonts.conf.tmp"
mv "$out/fonts.conf.tmp" "$out/fonts.conf"
