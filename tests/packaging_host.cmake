# SPDX-License-Identifier: MIT
# The desktop id does not follow the ranking site's host: a build configured for another host
# (localhost, as a site on the player's own machine) writes its metadata under the same id and
# file name, and appstreamcli accepts it.
#
# Included from tests/CMakeLists.txt, this file registers the test; run with `cmake -P`, it
# configures the project for that host (the game alone) and checks the metadata it writes.

if(NOT CMAKE_SCRIPT_MODE_FILE)
    if(WIN32)
        return()
    endif()
    find_program(APPSTREAMCLI appstreamcli)
    add_test(NAME packaging_other_host
             COMMAND ${CMAKE_COMMAND}
                     -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                     -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/packaging-localhost
                     -DGENERATOR=${CMAKE_GENERATOR}
                     -DAPP_ID=${ZANMIRA_APP_ID}
                     -DAPPSTREAMCLI=${APPSTREAMCLI}
                     -P ${CMAKE_CURRENT_LIST_FILE})
    set_tests_properties(packaging_other_host PROPERTIES TIMEOUT 180)
    return()
endif()

cmake_policy(VERSION 3.25)
file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR} -G ${GENERATOR}
                        -DZANMIRA_HOST=localhost -DZANMIRA_BUILD_SERVER=OFF
                        -DZANMIRA_BUILD_TOOLS=OFF -DBUILD_TESTING=OFF
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "configuring for localhost failed:\n${output}")
endif()

set(failures "")
set(metainfo "${WORK_DIR}/packaging/${APP_ID}.metainfo.xml")
file(GLOB written RELATIVE "${WORK_DIR}/packaging" "${WORK_DIR}/packaging/*.metainfo.xml")
if(NOT written STREQUAL "${APP_ID}.metainfo.xml")
    list(APPEND failures "metadata written: [${written}], expected: ${APP_ID}.metainfo.xml")
else()
    file(READ "${metainfo}" text)
    foreach(want "<id>${APP_ID}</id>"
                 "<launchable type=\"desktop-id\">${APP_ID}.desktop</launchable>"
                 "<url type=\"homepage\">http://localhost/</url>")
        string(FIND "${text}" "${want}" at)
        if(at EQUAL -1)
            list(APPEND failures "the metadata lacks ${want}")
        endif()
    endforeach()
    if(APPSTREAMCLI)
        execute_process(COMMAND ${APPSTREAMCLI} validate --no-net "${metainfo}"
                        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
        if(NOT result EQUAL 0)
            list(APPEND failures "appstreamcli validate:\n${output}")
        endif()
    else()
        message(STATUS "appstreamcli not found: the metadata was not validated")
    endif()
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
if(failures)
    list(JOIN failures "\n  " text)
    message(FATAL_ERROR "Built for localhost:\n  ${text}")
endif()
