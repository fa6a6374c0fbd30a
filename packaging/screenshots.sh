#!/bin/sh
# SPDX-License-Identifier: MIT
# Pictures of the sample board's two bulletins, for a web page or a terminal
# that can't show CP437: the sample board is built in a scratch directory,
# yrtall and yrtmonth run on it on the day SAMPLE_DAY (tools/on-date, UTC; the
# Makefile sets the day, the one `make demo` shows), and ansilove renders
# each bulletin to PNG in its default 80x25 font (8 by 16 pixels a
# character), so that the same sources always give the same pictures.
#
# Usage: SAMPLE_DAY='YYYY-MM-DD hh:mm:ss' packaging/screenshots.sh BUILD_DIR OUT_DIR
#            writes OUT_DIR/yrt_all.png and OUT_DIR/yrt_month.png
#        SAMPLE_DAY='YYYY-MM-DD hh:mm:ss' packaging/screenshots.sh --check BUILD_DIR
#            renders them afresh and checks that each has the size of an
#            80-column screen of the bulletin's lines and equals the picture
#            kept in docs/, and that README.md shows the same two screens;
#            ends with a "N passed, N failed" line.
set -eu

day=${SAMPLE_DAY:?"the day the screens show, e.g. SAMPLE_DAY='2026-11-15 12:00:00'"}
COLUMNS_WIDE=80
FONT_WIDTH=8
FONT_HEIGHT=16

source_dir=$(cd "$(dirname "$0")/.." && pwd)
check=no
if [ "${1:-}" = --check ]; then
	check=yes
	shift
fi
build=$(cd "${1:?usage: screenshots.sh [--check] BUILD_DIR [OUT_DIR]}" && pwd)
if [ "$check" = yes ] && ! command -v ansilove >/dev/null 2>&1; then
	echo "screenshots: skipped: needs ansilove"
	exit 0
fi
bin=$build/bin

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT INT TERM
if [ "$check" = yes ]; then
	out=$scratch/png
else
	out=${2:?usage: screenshots.sh BUILD_DIR OUT_DIR}
fi
mkdir -p "$out"
out=$(cd "$out" && pwd)

# The sample board: its settings file as shipped, its user file built from
# the listing. Settings line 2 names the monthly bulletin yrt_month.asc.
board=$scratch/board
mkdir -p "$board"
cp "$source_dir/sample/yrt_post.cfg" "$board/"
"$bin/make_user_file" "$source_dir/sample/users.txt" "$board/USERS.DAT"
(
	cd "$board"
	TZ=UTC sh "$source_dir/tools/on-date" "$day" "$bin/yrtall"
	TZ=UTC sh "$source_dir/tools/on-date" "$day" "$bin/yrtmonth"
)

for name in yrt_all yrt_month; do
	ansilove -q -t ans -o "$out/$name.png" "$board/$name.asc" >/dev/null
done

[ "$check" = yes ] || exit 0

# ---- The checks ----------------------------------------------------------

passed=0
failed=0

# The width and height of a PNG: the first two fields of its IHDR chunk,
# big-endian 32-bit numbers at bytes 16 to 23.
png_size()
{
	od -An -tu1 -j16 -N8 "$1" |
		awk '{ printf "%d %d\n", (($1*256+$2)*256+$3)*256+$4, (($5*256+$6)*256+$7)*256+$8 }'
}

# The lines of a text screen: its line ends, and a last line without one.
screen_lines()
{
	lines=$(tr -cd '\n' < "$1" | wc -c)
	if [ -s "$1" ] && [ "$(tail -c 1 "$1" | od -An -tu1 | tr -d ' ')" != 10 ]; then
		lines=$((lines + 1))
	fi
	echo "$lines"
}

result()
{
	if [ "$1" = ok ]; then
		passed=$((passed + 1))
		echo "ok      $2"
	else
		failed=$((failed + 1))
		echo "FAILED  $2"
	fi
}

for name in yrt_all yrt_month; do
	lines=$(screen_lines "$board/$name.asc")
	want="$((COLUMNS_WIDE * FONT_WIDTH)) $((lines * FONT_HEIGHT))"
	for png in "$out/$name.png" "$source_dir/docs/$name.png"; do
		label="$(basename "$(dirname "$png")")/$name.png"
		[ "$png" = "$out/$name.png" ] && label="rendered $name.png"
		if [ ! -f "$png" ]; then
			result fail "$label: missing"
			continue
		fi
		got=$(png_size "$png")
		if [ "$got" = "$want" ]; then
			result ok "$label is ${want% *}x${want#* } pixels (80 columns, $lines lines)"
		else
			result fail "$label is ${got% *}x${got#* } pixels, not ${want% *}x${want#* } (80 columns, $lines lines)"
		fi
	done
	if cmp -s "$out/$name.png" "$source_dir/docs/$name.png"; then
		result ok "docs/$name.png is up to date"
	else
		result fail "docs/$name.png differs from a fresh rendering: run make screenshots and commit it"
	fi
done

# README.md pastes both screens as `make demo` shows them, converted to
# UTF-8, in the block that starts with the line "yrt_all.asc:".
for name in yrt_all yrt_month; do
	echo
	echo "$name.asc:"
	iconv -f CP437 -t UTF-8 "$board/$name.asc" | tr -d '\r'
done | tail -n +2 >"$scratch/screens.txt"
awk '/^```/ { if (inside) exit; next } /^yrt_all\.asc:$/ { inside = 1 } inside' \
	"$source_dir/README.md" >"$scratch/readme-screens.txt"
if cmp -s "$scratch/screens.txt" "$scratch/readme-screens.txt"; then
	result ok "README.md shows the screens of $day"
else
	result fail "README.md shows other screens than those of $day: paste them from make demo"
	diff "$scratch/readme-screens.txt" "$scratch/screens.txt" || true
fi

echo "screenshots: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
