# SPDX-License-Identifier: MIT
# The layers' one-way arrows, checked on what was built: the programs that stand on the base
# library alone (the tools and, when built, the ranking server) must not need Qt Widgets.
#
# Included from tests/CMakeLists.txt, this file registers one test per program; run with
# `cmake -P`, it reads the program's dynamic dependencies with ldd and fails on Qt6Widgets
# (or Qt6Gui, which Widgets would bring).

if(NOT CMAKE_SCRIPT_MODE_FILE)
    if(WIN32)
        return()
    endif()
    foreach(program zmrdecode zanmira-ranking)
        if(TARGET ${program})
            add_test(NAME dependencies_${program}
                     COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}>
                             -P ${CMAKE_CURRENT_LIST_FILE})
        endif()
    endforeach()
    return()
endif()

execute_process(COMMAND ldd ${PROGRAM} OUTPUT_VARIABLE needed RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "ldd could not read ${PROGRAM}")
endif()
if(NOT needed MATCHES "libQt6Core")
    message(FATAL_ERROR "${PROGRAM} does not link Qt Core: is this the right program?\n${needed}")
endif()
if(needed MATCHES "libQt6(Widgets|Gui)")
    message(FATAL_ERROR "${PROGRAM} links the window libraries:\n${needed}")
endif()
