# SPDX-License-Identifier: MIT
# The layers' one-way arrows, checked on the sources: every #include "folder/..." of ours must
# point at the file's own layer or one below it. The game's layers, bottom up: base/, then
# forms/ (Qt Widgets) and online/ (Qt Network) beside each other, the windows (game/ results/
# register/ about/ assets/ analysis/), then app/ and probe/ (the main window's door for tests,
# tools and benchmarks). The server's rooms,
# bottom up, on the base: server/common/, server/store/, server/site/, then server/http/ and
# server/admin/ (neither uses the other), then the program in server/ itself.
#
# Included from tests/CMakeLists.txt, this file registers the test; run with `cmake -P`, it
# reads the sources under SOURCE_DIR and fails naming every include that points up or across.

if(NOT CMAKE_SCRIPT_MODE_FILE)
    add_test(NAME layers COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                                 -P ${CMAKE_CURRENT_LIST_FILE})
    return()
endif()
cmake_minimum_required(VERSION 3.25)

# Each layer and what its sources may include (their own layer among them).
set(windows game results register about assets analysis)
set(allowed_base base)
set(allowed_forms forms base)
set(allowed_online online base)
foreach(folder IN LISTS windows)
    set(allowed_${folder} ${windows} forms online base)
endforeach()
set(allowed_app app ${windows} forms online base)
set(allowed_probe probe ${windows} forms online base)
set(allowed_server/common server/common base)
set(allowed_server/store server/store server/common base)
set(allowed_server/site server/site server/store server/common base)
set(allowed_server/http server/http server/site server/store server/common base)
set(allowed_server/admin server/admin server/store server/common base)
set(allowed_server server server/admin server/http server/site server/store server/common base)
set(layers base forms online ${windows} probe app server/common server/store server/site server/http
           server/admin server)

# The layer of a path such as "server/site/Site.h" or "game/GameUnit.h": its server room or its
# top folder.
function(layer_of path out)
    if(path MATCHES "^server/(common|store|site|http|admin)/")
        set(${out} "server/${CMAKE_MATCH_1}" PARENT_SCOPE)
    elseif(path MATCHES "^([A-Za-z]+)/")
        set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
    else()
        set(${out} "" PARENT_SCOPE)
    endif()
endfunction()

set(faults "")
set(checked 0)
foreach(layer IN LISTS layers)
    if(layer STREQUAL "server")
        file(GLOB sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/server/*.cpp ${SOURCE_DIR}/server/*.h)
    else()
        file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${layer}/*.cpp
             ${SOURCE_DIR}/${layer}/*.h)
    endif()
    foreach(source IN LISTS sources)
        math(EXPR checked "${checked} + 1")
        file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"")
        foreach(line IN LISTS includes)
            string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" included "${line}")
            layer_of("${included}" target)
            set(ours ${layers} tests tools bench)
            if(NOT target IN_LIST ours)
                # A file beside this one, or a generated header.
                continue()
            endif()
            if(NOT target IN_LIST allowed_${layer})
                string(APPEND faults "\n  ${source} (${layer}) includes ${included} (${target})")
            endif()
        endforeach()
    endforeach()
endforeach()

if(checked LESS 50)
    message(FATAL_ERROR "Only ${checked} sources found under ${SOURCE_DIR}: is this the checkout?")
endif()
if(faults)
    message(FATAL_ERROR "Includes that point up or across the layers:${faults}")
endif()
message(STATUS "${checked} sources, every include one way")
