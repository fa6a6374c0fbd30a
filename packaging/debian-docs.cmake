# SPDX-License-Identifier: MIT
# Writes the two files Debian asks of every package into OUT_DIR, both made
# from the files kept at the top of the source tree, so that neither text
# exists twice:
#   copyright  the licence in the machine-readable copyright format, from
#              LICENSE;
#   changelog  the release notes in the format of a Debian changelog, from
#              NEWS.md, whose newest entry must be the version being built.
#
#   cmake -DSOURCE_DIR=... -DOUT_DIR=... -DVERSION=... -DMAINTAINER=... -P debian-docs.cmake
#
# NEWS.md: each release starts with "## VERSION (YYYY-MM-DD)"; its lines
# follow, a list item starting with "- " and its continuation lines indented
# by two blanks. Text before the first release is not taken.

foreach(var SOURCE_DIR OUT_DIR VERSION MAINTAINER)
	if(NOT DEFINED ${var})
		message(FATAL_ERROR "debian-docs.cmake: ${var} is not set")
	endif()
endforeach()

# The lines of a file as a list, every line kept (empty ones too). The
# characters that a CMake list treats as its own stand in for themselves
# until unescaped().
function(read_lines file out)
	file(READ ${file} text)
	string(REPLACE "\r" "" text "${text}")
	string(REPLACE ";" "@semicolon@" text "${text}")
	string(REPLACE "[" "@open@" text "${text}")
	string(REPLACE "]" "@close@" text "${text}")
	string(REGEX REPLACE "\n$" "" text "${text}")
	string(REPLACE "\n" ";" lines "${text}")
	set(${out} "${lines}" PARENT_SCOPE)
endfunction()

function(unescaped text out)
	string(REPLACE "@semicolon@" ";" text "${text}")
	string(REPLACE "@open@" "[" text "${text}")
	string(REPLACE "@close@" "]" text "${text}")
	set(${out} "${text}" PARENT_SCOPE)
endfunction()

# ---- copyright ------------------------------------------------------------

# LICENSE: a title, "Copyright (c) YEAR HOLDER", then the licence's terms.
read_lines(${SOURCE_DIR}/LICENSE license_lines)
set(holder "")
set(terms "")
set(in_terms FALSE)
foreach(line IN LISTS license_lines)
	if(line MATCHES "^Copyright \\(c\\) (.+)$")
		set(holder "${CMAKE_MATCH_1}")
		set(in_terms TRUE)
	elseif(in_terms)
		if(line STREQUAL "")
			string(APPEND terms " .\n")
		else()
			string(APPEND terms " ${line}\n")
		endif()
	endif()
endforeach()
if(holder STREQUAL "")
	message(FATAL_ERROR "debian-docs.cmake: no \"Copyright (c)\" line in LICENSE")
endif()
# The first line of the terms is the blank one after the copyright line.
string(REGEX REPLACE "^ \\.\n" "" terms "${terms}")
unescaped("${terms}" terms)

file(WRITE ${OUT_DIR}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: yrt

Files: *
Copyright: ${holder}
License: Expat

License: Expat
${terms}")

# ---- changelog ------------------------------------------------------------

# RFC 5322 date of YYYY-MM-DD at `hour` o'clock UTC, as a changelog's
# trailer line wants it.
function(changelog_date iso hour out)
	string(REGEX MATCH "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$" _ "${iso}")
	set(day_text ${CMAKE_MATCH_3})
	math(EXPR year "${CMAKE_MATCH_1}")
	math(EXPR month "1${CMAKE_MATCH_2} - 100")
	math(EXPR day "1${CMAKE_MATCH_3} - 100")
	# Sakamoto's rule for the day of the week, 0 being Sunday.
	set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
	math(EXPR index "${month} - 1")
	list(GET offsets ${index} offset)
	set(y ${year})
	if(month LESS 3)
		math(EXPR y "${y} - 1")
	endif()
	math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${day}) % 7")
	set(day_names Sun Mon Tue Wed Thu Fri Sat)
	set(month_names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
	list(GET day_names ${weekday} day_name)
	list(GET month_names ${index} month_name)
	if(hour LESS 10)
		set(hour 0${hour})
	endif()
	set(${out} "${day_name}, ${day_text} ${month_name} ${year} ${hour}:00:00 +0000" PARENT_SCOPE)
endfunction()

read_lines(${SOURCE_DIR}/NEWS.md news_lines)

# The dates of the releases, the newest first, each taken off as its entry
# ends. Releases made on one day get the hours of that day in turn, the
# oldest at midnight, since each entry of a changelog must be later than the
# one below it.
set(release_dates "")
foreach(line IN LISTS news_lines)
	if(line MATCHES "^## [0-9][0-9.]* \\(([0-9-]+)\\)$")
		list(APPEND release_dates ${CMAKE_MATCH_1})
	endif()
endforeach()

set(changelog "")
set(entry_date "")
set(first_version "")

# Ends the entry being written with its trailer line.
macro(close_entry)
	if(NOT entry_date STREQUAL "")
		string(REGEX REPLACE "\n+$" "\n" changelog "${changelog}")
		# The releases after this one in NEWS.md (older) on its day.
		list(POP_FRONT release_dates)
		set(older_dates ${release_dates})
		list(FILTER older_dates INCLUDE REGEX "^${entry_date}$")
		list(LENGTH older_dates same_day)
		changelog_date(${entry_date} ${same_day} trailer_date)
		string(APPEND changelog "\n -- ${MAINTAINER}  ${trailer_date}\n")
	endif()
endmacro()

foreach(line IN LISTS news_lines)
	if(line MATCHES "^## ([0-9][0-9.]*) \\(([0-9-]+)\\)$")
		set(version ${CMAKE_MATCH_1})
		set(date ${CMAKE_MATCH_2})
		close_entry()
		if(first_version STREQUAL "")
			set(first_version ${version})
		else()
			string(APPEND changelog "\n")
		endif()
		set(entry_date ${date})
		string(APPEND changelog "yrt (${version}) unstable; urgency=medium\n\n")
	elseif(entry_date STREQUAL "")
		# The title and the words before the first release.
	elseif(line STREQUAL "")
		if(NOT changelog MATCHES "\n\n$")
			string(APPEND changelog "\n")
		endif()
	elseif(line MATCHES "^- (.*)$")
		string(APPEND changelog "  * ${CMAKE_MATCH_1}\n")
	elseif(line MATCHES "^  (.*)$")
		string(APPEND changelog "    ${CMAKE_MATCH_1}\n")
	else()
		string(APPEND changelog "  ${line}\n")
	endif()
endforeach()
close_entry()

if(NOT first_version STREQUAL VERSION)
	message(FATAL_ERROR "debian-docs.cmake: the newest release in NEWS.md is "
		"\"${first_version}\", not the version being built, ${VERSION}")
endif()
unescaped("${changelog}" changelog)
file(WRITE ${OUT_DIR}/changelog "${changelog}")
