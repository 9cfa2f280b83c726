#!/usr/bin/env bash
# The Debian package as a user gets it: cpack makes it from the build, lintian
# finds no error in it, dpkg installs it into a root of the test's own (never
# the system's), mailhost runs from that root's /usr with an empty home and
# none of the kit's folder variables, and dpkg removes it leaving nothing
# behind. Exit 77 (skipped) without dpkg.
#   tests/package_test.sh BUILD-FOLDER SOURCE-FOLDER
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/kit-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
	echo "FAIL: $*" >&2
	exit 1
}
command -v dpkg >/dev/null && command -v dpkg-deb >/dev/null || {
	echo "no dpkg: skipped"
	exit 77
}

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 \
	|| fail "cpack: $(tail -20 "$work/cpack.log")"
deb=$(echo "$work"/out/*.deb)
[ -f "$deb" ] || fail "no package in $work/out"
package=$(dpkg-deb -f "$deb" Package)
# The libraries the kit opens at first use (every soname its sources
# dlopen, but those only looked for among the loaded ones) are the
# package's dependencies: no scan of the programs finds them.
depends=$(dpkg-deb -f "$deb" Depends)
for soname in $(grep -rhE '"lib[A-Za-z0-9_.+-]+\.so(\.[0-9]+)+"' "$source/platform/src" | grep -v RTLD_NOLOAD \
	| grep -oE '"lib[^"]+"' | tr -d '"' | sort -u); do
	owner=$(dpkg -S "*/$soname" 2>/dev/null | head -1 | cut -d: -f1) || true
	[ -n "$owner" ] || continue # not installed here: nothing to name
	grep -qE "(^|, )$owner( |,|$)" <<<"$depends" || fail "Depends lacks $owner (for $soname): $depends"
done
if command -v lintian >/dev/null; then
	lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 || fail "lintian: $(cat "$work/lintian.log")"
fi

# A root of its own: dpkg's database there, the package's dependencies
# taken as met (they are the system's own, which the programs use).
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
: >"$root/var/lib/dpkg/status"
# dpkg looks for ldconfig and start-stop-daemon in PATH, which a user's
# may leave out.
in_root() {
	PATH="$PATH:/usr/sbin:/sbin" dpkg --root="$root" --force-depends --force-script-chrootless --force-not-root \
		--log=/dev/null "$@"
}
in_root -i "$deb" >"$work/dpkg.log" 2>&1 || fail "dpkg -i: $(cat "$work/dpkg.log")"
[ -x "$root/usr/bin/mailhost" ] || fail "no usr/bin/mailhost"
[ -f "$root/etc/xdg/Tarnwick/OrvetLanguage.data" ] || fail "no language file in etc/xdg"

home=$work/home
mkdir "$home"
run() {
	env -i PATH=/usr/bin:/bin HOME="$home" LANG=C.UTF-8 "$@"
}
out=$(run "$root/usr/bin/mailhost" --verbose --png "$work/message.png" "$source/examples/message.eml") \
	|| fail "mailhost: $out"
grep -q '^languages: English (1001), Deutsch (1002)$' <<<"$out" || fail "languages: $out"
grep -q '^notice: HTML View shows' <<<"$out" || fail "no English notice: $out"
grep -q "^image: $root/usr/bin/../lib/kit/add-ons/HTMLView$" <<<"$out" || fail "image: $out"
[ "$(head -c 4 "$work/message.png" | tail -c 3)" = PNG ] || fail "no PNG"
out=$(run "$root/usr/bin/mailhost" --png "$work/message.png" "$source/examples/message.eml" 2>&1) \
	|| fail "mailhost: $out"
[ -z "$out" ] || fail "a run that went well said: $out"
for page in "$root"/usr/share/man/man1/*.1.gz; do
	MANPAGER=cat MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q '^NAME' || fail "man -l $page"
done

in_root -r "$package" >"$work/remove.log" 2>&1 || fail "dpkg -r: $(cat "$work/remove.log")"
# Removed, the configuration file stays until the package is purged.
[ -f "$root/etc/xdg/Tarnwick/OrvetLanguage.data" ] || fail "dpkg -r took the configuration file"
in_root -P "$package" >>"$work/remove.log" 2>&1 || fail "dpkg -P: $(cat "$work/remove.log")"
left=$(cd "$root" && find . -path ./var/lib/dpkg -prune -o ! -type d -print)
[ -z "$left" ] || fail "left after purging: $left"
[ -z "$(dpkg --root="$root" -l 2>/dev/null | grep "^.. *$package ")" ] || fail "still listed"
echo "package: $(basename "$deb") installs, runs and is removed cleanly"
