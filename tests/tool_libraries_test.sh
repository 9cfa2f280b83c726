#!/usr/bin/env bash
# tests/tool_libraries_test.sh BUILD SOURCE: every tool (one per tools/*.cpp)
# loads the kit's core at most: no interface kit, page engine, font, shaping
# or picture library, directly or through another library. The loader's own
# list (LD_TRACE_LOADED_OBJECTS) is the whole tree of what a start loads.
set -euo pipefail
build=$1
source=$2
fail() { echo "tool_libraries_test: $*" >&2; exit 1; }
forbidden='lib(kit|kit-browser|litehtml|gumbo|freetype|fontconfig|harfbuzz|fribidi|png16|jpeg|gif|SDL2|psl)\.so'
count=0
for tool in "$source"/tools/*.cpp; do
	name=$(basename "$tool" .cpp)
	[ -x "$build/$name" ] || fail "no $build/$name"
	loaded=$(LD_TRACE_LOADED_OBJECTS=1 "$build/$name") || fail "$name: the loader cannot list it"
	grep -q 'libc\.so' <<<"$loaded" || fail "$name: the loader's list is not one: $loaded"
	if bad=$(grep -E "$forbidden" <<<"$loaded"); then
		fail "$name loads more than the kit's core: $bad"
	fi
	count=$((count + 1))
done
[ "$count" -ge 5 ] || fail "only $count tools found in $source/tools"
echo "$count tools load the kit's core at most"
