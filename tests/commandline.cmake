# SPDX-License-Identifier: MIT
# The game's --version and --help: printed on the terminal, exit code 0, and no window made (the
# tests run it without any display, where making one would fail).
#
# Included from tests/CMakeLists.txt, this file registers the tests; run with `cmake -P` by them,
# it runs the program once and checks what it printed.

if(NOT CMAKE_SCRIPT_MODE_FILE)
    foreach(flag --version -v --help)
        string(REGEX REPLACE "^-+" "zanmira_option_" name "${flag}")
        add_test(NAME ${name}
                 COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
                         --unset=QT_QPA_PLATFORM XDG_RUNTIME_DIR=${ZANMIRA_TEST_RUNTIME}
                         ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:zanmira> -DFLAG=${flag}
                         -DVERSION=${ZANMIRA_PRODUCT_VERSION} -P ${CMAKE_CURRENT_LIST_FILE})
        set_tests_properties(${name} PROPERTIES TIMEOUT 60)
    endforeach()
    return()
endif()

# --- The check, run as a script -----------------------------------------------------------------

cmake_policy(VERSION 3.25)

execute_process(COMMAND "${PROGRAM}" "${FLAG}" TIMEOUT 30
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE result)
if(NOT result STREQUAL "0")
    message(FATAL_ERROR "zanmira ${FLAG} ended with '${result}'\n${out}${err}")
endif()
if(FLAG MATCHES "^(--version|-v)$")
    # The version the title, the version dialog and the packages carry.
    if(NOT out STREQUAL "zanmira ${VERSION}\n")
        message(FATAL_ERROR "zanmira ${FLAG} printed '${out}', not 'zanmira ${VERSION}'")
    endif()
else()
    foreach(line "Usage: " "-h, --help" "-v, --version")
        string(FIND "${out}" "${line}" at)
        if(at LESS 0)
            message(FATAL_ERROR "zanmira ${FLAG} printed no '${line}':\n${out}")
        endif()
    endforeach()
endif()
message(STATUS "zanmira ${FLAG}: ${out}")
