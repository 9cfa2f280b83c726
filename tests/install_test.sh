#!/usr/bin/env bash
# The installed tree as a user gets it: installed into a prefix and through
# DESTDIR, moved elsewhere, and used from there with an empty home and none
# of the kit's folder variables: the host shows a message in the English and
# then the remembered language and writes nothing outside the user's folders
# and /tmp; another program builds against the kit through pkg-config and
# through CMake; the manual pages show.
#   tests/install_test.sh BUILD-FOLDER SOURCE-FOLDER
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/kit-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
	echo "FAIL: $*" >&2
	exit 1
}

cmake --install "$build" --prefix "$work/prefix" >"$work/install.log"
DESTDIR="$work/staged" cmake --install "$build" --prefix /opt/kit >"$work/staged.log"
diff <(cd "$work/prefix" && find . | sort) <(cd "$work/staged/opt/kit" && find . | sort) \
	|| fail "the DESTDIR install differs from the plain one"

mkdir "$work/elsewhere"
mv "$work/prefix" "$work/elsewhere/tree"
P=$work/elsewhere/tree
for binary in "$P"/bin/* "$P"/lib/kit/add-ons/HTMLView "$P"/lib/orvet-htmlview/*.so "$P"/lib/libkit*.so.*.*; do
	runpath=$(readelf -d "$binary" | sed -n 's/.*R\(UN\)\{0,1\}PATH.*\[\(.*\)\]/\2/p')
	case "$runpath" in
	'' | '$ORIGIN'*) ;;
	*) fail "$binary has the RUNPATH $runpath" ;;
	esac
done
readelf -d "$P/lib/libkit.so" | grep -q 'SONAME.*\[libkit\.so\.[0-9]*\]' || fail "no SONAME"

home=$work/home
mkdir "$home"
cp "$source/examples/message.html" "$work/message.html"
run() { (cd "$work" && env -i PATH=/usr/bin:/bin HOME="$home" "$@"); }
snapshot() { (cd "$P" && find . -printf '%p %s %T@\n' | sort; getfattr -R -d . 2>/dev/null); }
touch "$work/start"
before=$(snapshot)

out=$(run "$P/bin/mailhost" --verbose --png "$work/window.png" message.html) || fail "mailhost: $out"
grep -q '^notice: HTML View shows' <<<"$out" || fail "no English notice: $out"
grep -q '^languages: English (1001), Deutsch (1002)$' <<<"$out" || fail "languages: $out"
[ "$(head -c 4 "$work/window.png" | tail -c 3)" = PNG ] || fail "no PNG"

run "$P/bin/mailhost" --language Deutsch --remember message.html >/dev/null || fail "--remember"
out=$(run "$P/bin/mailhost" --verbose message.html) || fail "mailhost after --remember"
grep -q '^notice: Die HTML-Ansicht' <<<"$out" || fail "the choice was not remembered: $out"

[ "$before" = "$(snapshot)" ] || fail "the runs wrote into the installed tree"
if [ -d /etc/xdg ] && [ -n "$(find /etc/xdg -newer "$work/start" 2>/dev/null)" ]; then
	fail "the runs wrote into /etc/xdg"
fi

export PKG_CONFIG_PATH=$P/lib/pkgconfig
[ "$(pkg-config --modversion kit)" = "$(run "$P/bin/rsrc" --version | cut -d' ' -f2)" ] \
	|| fail "kit.pc and the programs differ in version"
# shellcheck disable=SC2046
c++ -o "$work/kitpath" "$source/examples/consumer/kitpath.cpp" $(pkg-config --cflags --libs kit) \
	-Wl,-rpath,"$P/lib" || fail "building against kit.pc"
[ "$(run "$work/kitpath")" = "$home/.config" ] || fail "kitpath through pkg-config"
cmake -S "$source/examples/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$P" >/dev/null \
	&& cmake --build "$work/consumer" >/dev/null || fail "building against the CMake package"
[ "$(run "$work/consumer/kitpath")" = "$home/.config" ] || fail "kitpath through CMake"

for page in "$P"/share/man/man1/*.1.gz; do
	MANPAGER=cat MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q '^NAME' || fail "man -l $page"
done
for program in mailhost rsrc mailtext appsig mimedb lsindex; do
	[ -f "$P/share/man/man1/$program.1.gz" ] || fail "no manual page for $program"
done
echo "installed tree works"
