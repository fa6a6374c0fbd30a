#!/bin/sh
# SPDX-License-Identifier: MIT
# Checks what `make package` built, the way a sysop meets it: the Debian
# package's control fields and dependencies, the programs and manual pages
# it unpacks (`dpkg -x` into a scratch root), the same tree from
# `cmake --install` into a scratch prefix, and the .tar.gz. The installed
# programs are run, every installed manual page must render without a
# warning, and the example systemd units must pass `systemd-analyze verify`
# against the unpacked package. Ends with a "N passed, N failed" line.
#
# Usage: packaging/test-package.sh BUILD_DIR
set -u

build=$(cd "${1:?usage: test-package.sh BUILD_DIR}" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
packages=$build/packages

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT INT TERM

passed=0
failed=0
pass() { passed=$((passed + 1)); echo "ok      $1"; }
fail() { failed=$((failed + 1)); echo "FAILED  $1"; }
# check NAME COMMAND...: one check, passed when COMMAND succeeds.
check()
{
	check_name=$1
	shift
	if "$@"; then pass "$check_name"; else fail "$check_name"; fi
}

# The programs and pages the kit installs.
programs="yrtall yrtmonth yrtroll yrtback yrtfirst yrtcheck"
pages="man1/yrtall.1.gz man1/yrtmonth.1.gz man1/yrtroll.1.gz man1/yrtback.1.gz"
pages="$pages man1/yrtfirst.1.gz man1/yrtcheck.1.gz man5/yrt_post.cfg.5.gz"
examples="yrt_1st yrt_1st.bat yrt_refresh yrt_refresh.bat yrtfirst.service yrtfirst.timer"
examples="$examples yrtrefresh.service yrtrefresh.timer"

deb=$packages/yrt_${version}_$(dpkg --print-architecture).deb
tgz=$packages/yrt-$version-Linux.tar.gz

# ---- The Debian package ------------------------------------------------

field() { dpkg-deb -f "$deb" "$1"; }

deb_fields()
{
	[ "$(field Package)" = yrt ] && [ "$(field Version)" = "$version" ] &&
		[ "$(field Section)" = utils ] && [ -n "$(field Maintainer)" ] &&
		[ -n "$(field Description)" ]
}

# Only the C and C++ runtimes, each satisfied by what this machine has.
deb_dependencies()
{
	depends=$(field Depends)
	[ -n "$depends" ] || return 1
	old_ifs=$IFS
	IFS=,
	for dep in $depends; do
		IFS=$old_ifs
		name=$(echo "$dep" | sed 's/^ *//; s/ .*//')
		case $name in
		libc6 | libstdc++6 | libgcc-s1) ;;
		*) echo "unexpected dependency: $dep"; return 1 ;;
		esac
		constraint=$(echo "$dep" | sed -n 's/.*(\(.*\)).*/\1/p')
		if [ -n "$constraint" ]; then
			have=$(dpkg-query -W -f '${Version}' "$name" 2>/dev/null) || return 1
			# shellcheck disable=SC2086
			dpkg --compare-versions "$have" $constraint || {
				echo "$name $have does not satisfy ($constraint)"
				return 1
			}
		fi
	done
	IFS=$old_ifs
}

# lintian on the .deb, with its informational and pedantic tags: an error,
# a warning or an informational tag (a missing hardening flag, an unneeded
# section) fails the check; every tag is shown. (As root, lintian first says
# that it shouldn't run as root.)
deb_lintian()
{
	lintian -I -E --pedantic --fail-on error,warning,info "$deb" >"$scratch/lintian" 2>&1
	lintian_status=$?
	grep -v '^running with root privileges' "$scratch/lintian"
	return $lintian_status
}

check "the .deb exists" test -f "$deb"
check "the .tar.gz exists" test -f "$tgz"
check "the .deb's control fields" deb_fields
check "the .deb depends on the C and C++ runtimes only" deb_dependencies
if command -v lintian >/dev/null 2>&1; then
	check "lintian finds no error, warning or informational tag in the .deb" deb_lintian
else
	echo "lintian: skipped: needs lintian"
fi

root=$scratch/root
mkdir -p "$root"
check "dpkg -x unpacks the .deb" dpkg -x "$deb" "$root"

# ---- An installed tree -------------------------------------------------

# tree_complete DIR DOCDIR: programs in DIR/bin, pages in DIR/share/man,
# the sample settings file, the copyright file and the changelog in DOCDIR,
# the example scripts and systemd units in DOCDIR/examples, where none may
# be run as it stands.
tree_complete()
{
	for p in $programs; do
		[ -x "$1/bin/$p" ] || { echo "missing $1/bin/$p"; return 1; }
	done
	for page in $pages; do
		[ -f "$1/share/man/$page" ] || { echo "missing $1/share/man/$page"; return 1; }
	done
	# Byte for byte: the settings file and the batch file keep their CR LF.
	cmp -s "$source_dir/sample/yrt_post.cfg" "$2/yrt_post.cfg" ||
		{ echo "$2/yrt_post.cfg is missing or differs from sample/yrt_post.cfg"; return 1; }
	for example in $examples; do
		cmp -s "$source_dir/examples/$example" "$2/examples/$example" ||
			{ echo "$2/examples/$example is missing or differs from examples/$example"; return 1; }
		[ ! -x "$2/examples/$example" ] || { echo "$2/examples/$example may be run"; return 1; }
	done
	# The licence and the release notes, the newest for this version.
	grep -q "^License: Expat" "$2/copyright" || { echo "no licence in $2/copyright"; return 1; }
	newest=$(gzip -dc "$2/changelog.gz" | head -n 1)
	[ "$newest" = "yrt ($version) unstable; urgency=medium" ] ||
		{ echo "changelog.gz starts with \"$newest\""; return 1; }
}

# The settings file missing: the exact message, status 1.
no_settings_file()
{
	board=$(mktemp -d "$scratch/empty.XXXXXX")
	out=$(cd "$board" && "$1/bin/yrtroll"; echo "status $?")
	[ "$out" = " Can't open file yrt_post.cfg
status 1" ] || { printf 'got: [%s]\n' "$out"; return 1; }
}

# A settings file whose user file is missing: "Can't open PATH " with its
# trailing blank and no line end, status 1.
no_user_file()
{
	board=$(mktemp -d "$scratch/board.XXXXXX")
	printf 'no_such.dat\r\nbull/month.asc\r\n' > "$board/yrt_post.cfg"
	mkdir -p "$board/bull"
	out=$(cd "$board" && "$1/bin/$2"; echo "|status $?")
	[ "$out" = "Can't open no_such.dat |status 1" ] || { printf 'got: [%s]\n' "$out"; return 1; }
}

# yrtfirst on the first of a month runs ./yrt_1st through /bin/sh (no
# execute bit needed) and ends with 0; on another day it runs nothing.
first_of_month()
{
	board=$(mktemp -d "$scratch/first.XXXXXX")
	printf 'echo ran > ran.txt\n' > "$board/yrt_1st"
	(cd "$board" && TZ=UTC sh "$source_dir/tools/on-date" '2026-03-15 12:00:00' "$1/bin/yrtfirst") || return 1
	[ ! -e "$board/ran.txt" ] || return 1
	(cd "$board" && TZ=UTC sh "$source_dir/tools/on-date" '2026-04-01 12:00:00' "$1/bin/yrtfirst") || return 1
	[ "$(cat "$board/ran.txt")" = ran ]
}

# page_renders FILE: man renders it with no warning in both the C and the
# UTF-8 locale, with the kit's version and the page's date in its footer
# (a page without a date is dated by some viewers with the day it is read)
# and nothing left unconfigured.
page_renders()
{
	for locale in C C.UTF-8; do
		text=$(LC_ALL=$locale MANWIDTH=80 man --warnings -l "$1" 2>"$scratch/warnings") || return 1
		if [ -s "$scratch/warnings" ]; then
			cat "$scratch/warnings"
			return 1
		fi
		echo "$text" | grep -q "^NAME" || return 1
		echo "$text" | grep -q "yrt $version" || { echo "no version in $1"; return 1; }
		echo "$text" | grep -Eq "yrt $version +[0-9]{4}-[0-9]{2}-[0-9]{2} " ||
			{ echo "no date in the footer of $1"; return 1; }
		! echo "$text" | grep -q "@" || { echo "unconfigured text in $1"; return 1; }
	done
}

# `man yrtall` finds the installed page.
man_finds()
{
	found=$(man -M "$1/share/man" -w "$2") || return 1
	[ "$found" = "$1/share/man/man1/$2.1.gz" ]
}

# The version of project() is the one the programs show.
version_shown()
{
	[ "$("$1/bin/yrtcheck" --version | head -n 1)" = "yrtcheck (yrt) $version" ]
}

check_tree()
{
	label=$1 prefix=$2 docdir=$3
	check "$label: programs, pages and examples" tree_complete "$prefix" "$docdir"
	check "$label: yrtroll without a settings file" no_settings_file "$prefix"
	check "$label: yrtall without its user file" no_user_file "$prefix" yrtall
	check "$label: yrtmonth without its user file" no_user_file "$prefix" yrtmonth
	check "$label: yrtfirst on the 1st and the 15th" first_of_month "$prefix"
	for page in $pages; do
		check "$label: man -l $(basename "$page" .gz)" page_renders "$prefix/share/man/$page"
	done
	check "$label: man finds yrtall" man_finds "$prefix" yrtall
	case " $programs " in
	*" yrtcheck "*) check "$label: yrtcheck --version" version_shown "$prefix" ;;
	esac
}

check_tree ".deb" "$root/usr" "$root/usr/share/doc/yrt"

# The example units, put where a sysop puts them, in the unpacked package:
# systemd-analyze checks their settings and that ExecStart names the
# program the package installs (the refresh's /bin/sh is the system's, so
# the scratch root gets a copy of it), and finds the page of Documentation=
# with the package's manual pages. The units they depend on are the
# system's, not the scratch root's, so only the units themselves are
# verified.
units_verify()
{
	units=$root/etc/systemd/system
	mkdir -p "$units" "$root/bin" || return 1
	[ -e "$root/bin/sh" ] || cp "$(command -v sh)" "$root/bin/sh" || return 1
	cp "$root/usr/share/doc/yrt/examples/$1" "$root/usr/share/doc/yrt/examples/$2" "$units/" &&
		MANPATH=$root/usr/share/man systemd-analyze verify --recursive-errors=no \
			--root="$root" "$units/$1" "$units/$2"
}
if command -v systemd-analyze >/dev/null 2>&1; then
	check ".deb: systemd-analyze verify yrtfirst.service yrtfirst.timer" \
		units_verify yrtfirst.service yrtfirst.timer
	check ".deb: systemd-analyze verify yrtrefresh.service yrtrefresh.timer" \
		units_verify yrtrefresh.service yrtrefresh.timer
else
	echo "systemd-analyze verify: skipped: needs systemd-analyze"
fi

prefix=$scratch/prefix
check "cmake --install into a prefix" cmake --install "$build" --prefix "$prefix" >/dev/null
check_tree "cmake --install" "$prefix" "$prefix/share/doc/yrt"

# ---- The .tar.gz -------------------------------------------------------

tgz_lists()
{
	listing=$(tar -tzf "$tgz") || return 1
	for p in $programs; do
		echo "$listing" | grep -qx "yrt-$version-Linux/bin/$p" || { echo "no bin/$p"; return 1; }
	done
	for page in $pages; do
		echo "$listing" | grep -qx "yrt-$version-Linux/share/man/$page" || { echo "no $page"; return 1; }
	done
}
check ".tar.gz holds the programs and pages" tgz_lists

echo "test-package: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
