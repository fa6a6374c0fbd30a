# SPDX-License-Identifier: MIT
# Renders one manual page as plain ASCII text with CR LF line ends, for the
# Windows folder, which has no man to show the page itself:
#
#   cmake -DGROFF=... -DPAGE=yrtall.1 -DTEXT=yrtall.1.txt -P render-page.cmake
#
# No overstriking for bold or underlined words: Notepad would show the
# backspaces. A warning of groff fails the build, as it fails the package
# test of the pages on Linux.

foreach(var GROFF PAGE TEXT)
	if(NOT DEFINED ${var})
		message(FATAL_ERROR "render-page.cmake: ${var} is not set")
	endif()
endforeach()

execute_process(COMMAND ${GROFF} -t -man -Tascii -P-cbou -ww ${PAGE}
	OUTPUT_VARIABLE text ERROR_VARIABLE warnings RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
	message(FATAL_ERROR "render-page.cmake: groff failed on ${PAGE}: ${warnings}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${TEXT} "${text}")
