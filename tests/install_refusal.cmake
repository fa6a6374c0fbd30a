# SPDX-License-Identifier: MIT
# Installs the build BUILD into a scratch prefix inside it. A build with the
# fault-injection seam (SEAM true) must be refused with a message naming the
# seam and leave nothing installed; a build without it must install the
# programs.
set(prefix ${BUILD}/install-refusal-check)
file(REMOVE_RECURSE ${prefix})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix}
	RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
file(GLOB_RECURSE installed ${prefix}/*)
file(REMOVE_RECURSE ${prefix})
if(SEAM)
	if(result EQUAL 0)
		message(FATAL_ERROR "a build with the fault-injection seam was installed:\n${output}")
	endif()
	if(NOT errors MATCHES "fault-injection seam")
		message(FATAL_ERROR "the refusal doesn't name the seam:\n${errors}")
	endif()
	if(installed)
		message(FATAL_ERROR "the refused install left files: ${installed}")
	endif()
else()
	if(NOT result EQUAL 0)
		message(FATAL_ERROR "a build without the fault-injection seam wasn't installed:\n${output}${errors}")
	endif()
	if(NOT EXISTS ${BUILD}/bin/yrtroll OR NOT installed MATCHES "/bin/yrtroll")
		message(FATAL_ERROR "the install has no yrtroll: ${installed}")
	endif()
endif()
