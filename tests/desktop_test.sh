#!/usr/bin/env bash
# The desktop opens mail with the host: installed into a prefix that is the
# desktop's only data folder, the entry passes desktop-file-validate, the
# file type database names an .eml file message/rfc822, xdg-mime names the
# host's entry as that type's (and HTML's) default, and xdg-open of a
# message starts mailhost on it. Exit 77 (skipped) without the tools.
#   tests/desktop_test.sh BUILD-FOLDER SOURCE-FOLDER
set -euo pipefail
build=$1
source=$2
for tool in desktop-file-validate update-desktop-database update-mime-database xdg-mime xdg-open; do
	command -v "$tool" >/dev/null || {
		echo "no $tool: skipped"
		exit 77
	}
done
work=$(mktemp -d "${TMPDIR:-/tmp}/kit-desktop.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
	echo "FAIL: $*" >&2
	exit 1
}

P=$work/prefix
cmake --install "$build" --prefix "$P" >"$work/install.log"
entry=$P/share/applications/mailhost.desktop
desktop-file-validate "$entry" || fail "desktop-file-validate $entry"
[ -f "$P/share/icons/hicolor/scalable/apps/mailhost.svg" ] || fail "no icon"
for size in 16 32 48 128; do
	[ "$(identify -format %wx%h "$P/share/icons/hicolor/${size}x$size/apps/mailhost.png" 2>/dev/null)" \
		= "${size}x$size" ] || fail "no ${size}x$size icon"
done
update-mime-database "$P/share/mime" >/dev/null 2>&1 || fail "update-mime-database"
update-desktop-database "$P/share/applications" || fail "update-desktop-database"

# The desktop as the test's own: no desktop environment named, so the
# generic rules of xdg-utils apply; the user's folders in the test's tree.
mkdir -p "$work/data" "$work/config" "$work/home" "$work/bin"
run() {
	env -i PATH="$work/bin:$P/bin:/usr/bin:/bin" HOME="$work/home" XDG_DATA_DIRS="$P/share" \
		XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_CONFIG_DIRS="$work/config" \
		"$@"
}
cp "$source/examples/message.eml" "$work/message.eml"
cp "$source/examples/message.html" "$work/page.html"
[ "$(run xdg-mime query filetype "$work/message.eml")" = message/rfc822 ] \
	|| fail "an .eml file is $(run xdg-mime query filetype "$work/message.eml")"
for type in message/rfc822 text/html; do
	[ "$(run xdg-mime query default "$type")" = mailhost.desktop ] \
		|| fail "the default for $type is '$(run xdg-mime query default "$type")'"
done

# xdg-open runs what the entry's Exec names: a mailhost first in PATH that
# notes its arguments shows what the desktop starts, then the real one runs.
# xdg-open asks the file type database only with a display named (one that
# is not there: the host then draws in memory).
cat >"$work/bin/mailhost" <<STUB
#!/bin/sh
printf '%s\n' "\$@" >"$work/opened"
exec "$P/bin/mailhost" --verbose --png "$work/opened.png" "\$@"
STUB
chmod +x "$work/bin/mailhost"
run DISPLAY=:97 xdg-open "$work/message.eml" >"$work/open.log" 2>&1 || fail "xdg-open: $(cat "$work/open.log")"
[ "$(cat "$work/opened" 2>/dev/null)" = "$work/message.eml" ] \
	|| fail "xdg-open started mailhost with '$(cat "$work/opened" 2>/dev/null)'"
grep -q '^message: from ' "$work/open.log" || fail "mailhost did not show the message: $(cat "$work/open.log")"
[ "$(head -c 4 "$work/opened.png" | tail -c 3)" = PNG ] || fail "no picture of the message"
echo "desktop: xdg-open of an .eml opens mailhost"
