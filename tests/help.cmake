# SPDX-License-Identifier: MIT
# The help file as built: what it holds, read back with extract_chmLib, and that a CHM viewer
# opens it (help/viewer.sh).
#
# Included from tests/CMakeLists.txt, this file registers the tests. Run with `cmake -P` by the
# test help_contents, it unpacks ZMR.chm and checks:
#   - every page, the stylesheet and every picture of help/ are inside; each page reads back
#     from Shift_JIS with the title it has in its source;
#   - the file's language is Japanese (0x0411), which makes viewers read it in code page 932;
#   - the table of contents leads to every page, and every link of contents and index leads to a
#     page inside;
#   - the index has an entry for every key of the game.

# Every key the game answers to, as the index names them ("<key> キー").
set(help_index_keys Enter Space Esc Delete Tab F1 Ctrl+Q Ctrl+N Ctrl+H Ctrl+V Ctrl+S Ctrl+R
                    Alt+4 Alt+3)

if(NOT CMAKE_SCRIPT_MODE_FILE)
    set(missing_note "not found: scripts/install-deps installs it")

    find_program(EXTRACT_CHMLIB extract_chmLib)
    find_program(ICONV iconv)
    if(EXTRACT_CHMLIB AND ICONV)
        add_test(NAME help_contents
                 COMMAND ${CMAKE_COMMAND}
                         -DCHM=${ZANMIRA_HELP_FILE}
                         -DSOURCE_DIR=${PROJECT_SOURCE_DIR}/help
                         -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/help-contents
                         -DEXTRACT_CHMLIB=${EXTRACT_CHMLIB}
                         -DICONV=${ICONV}
                         -P ${CMAKE_CURRENT_LIST_FILE})
    else()
        add_test(NAME help_contents
                 COMMAND ${CMAKE_COMMAND} -E echo "extract_chmLib (libchm-bin) ${missing_note}")
        set_tests_properties(help_contents PROPERTIES SKIP_REGULAR_EXPRESSION "not found")
    endif()

    find_program(XCHM xchm)
    find_program(XVFB Xvfb)
    find_program(XDOTOOL xdotool)
    if(XCHM AND XVFB AND XDOTOOL)
        add_test(NAME help_viewer
                 COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/help/viewer.sh ${ZANMIRA_HELP_FILE}
                         ${PROJECT_SOURCE_DIR}/help/ZMR.hhp)
        set_tests_properties(help_viewer PROPERTIES
            TIMEOUT 120 ENVIRONMENT "XDG_RUNTIME_DIR=${ZANMIRA_TEST_RUNTIME}")
    else()
        add_test(NAME help_viewer
                 COMMAND ${CMAKE_COMMAND} -E echo "xchm, Xvfb or xdotool ${missing_note}")
        set_tests_properties(help_viewer PROPERTIES SKIP_REGULAR_EXPRESSION "not found")
    endif()
    return()
endif()

# --- The check, run as a script -----------------------------------------------------------------

cmake_policy(VERSION 3.25)

set(failures "")
macro(fail message)
    list(APPEND failures "${message}")
endmacro()

# The text of a file inside the help, read back from Shift_JIS.
function(read_sjis name out)
    execute_process(COMMAND "${ICONV}" -f CP932 -t UTF-8 "${WORK_DIR}/chm/${name}"
                    OUTPUT_VARIABLE text ERROR_VARIABLE error RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        set(text "")
        set(failures ${failures} "${name} does not read as Shift_JIS: ${error}" PARENT_SCOPE)
    endif()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The Local targets of a sitemap (contents or index), anchors cut off.
function(sitemap_targets text out)
    string(REGEX MATCHALL "<param name=\"Local\" value=\"[^\"#]*" locals "${text}")
    list(TRANSFORM locals REPLACE "^<param name=\"Local\" value=\"" "")
    list(REMOVE_DUPLICATES locals)
    set(${out} ${locals} PARENT_SCOPE)
endfunction()

if(NOT EXISTS "${CHM}")
    message(FATAL_ERROR "No help file at ${CHM}: build the target zanmira_help")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(COMMAND "${EXTRACT_CHMLIB}" "${CHM}" "${WORK_DIR}/chm"
                OUTPUT_QUIET ERROR_VARIABLE error RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "extract_chmLib could not read ${CHM}: ${error}")
endif()

# Every page, the stylesheet and every picture.
file(GLOB pages RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.html")
file(GLOB others RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.css" "${SOURCE_DIR}/images/*.png")
if(NOT pages)
    fail("no pages in ${SOURCE_DIR}")
endif()
foreach(name IN LISTS pages others)
    if(NOT EXISTS "${WORK_DIR}/chm/${name}")
        fail("${name} is not in the help file")
    endif()
endforeach()
foreach(name IN LISTS others)
    if(EXISTS "${WORK_DIR}/chm/${name}")
        file(SHA256 "${SOURCE_DIR}/${name}" want)
        file(SHA256 "${WORK_DIR}/chm/${name}" got)
        if(NOT got STREQUAL want)
            fail("${name} in the help file differs from help/${name}")
        endif()
    endif()
endforeach()
foreach(name IN LISTS pages)
    if(NOT EXISTS "${WORK_DIR}/chm/${name}")
        continue()
    endif()
    file(READ "${SOURCE_DIR}/${name}" source)
    string(REGEX MATCH "<title>[^<]*</title>" title "${source}")
    read_sjis("${name}" page)
    string(FIND "${page}" "${title}" at)
    if(title STREQUAL "" OR at EQUAL -1)
        fail("${name} in the help file does not read back with its title '${title}'")
    endif()
    if(NOT page MATCHES "charset=Shift_JIS")
        fail("${name} in the help file does not declare Shift_JIS")
    endif()
endforeach()

# The language: the #SYSTEM entry 4 (36 bytes) starts with the locale id 0x0411.
file(READ "${WORK_DIR}/chm/#SYSTEM" system HEX)
string(FIND "${system}" "0400240011040000" at)
if(at EQUAL -1)
    fail("the help file's language is not Japanese (0x0411)")
endif()

# Contents and index: where they lead.
file(GLOB hhc RELATIVE "${WORK_DIR}/chm" "${WORK_DIR}/chm/*.hhc")
file(GLOB hhk RELATIVE "${WORK_DIR}/chm" "${WORK_DIR}/chm/*.hhk")
list(LENGTH hhc hhc_count)
list(LENGTH hhk hhk_count)
if(NOT hhc_count EQUAL 1 OR NOT hhk_count EQUAL 1)
    message(FATAL_ERROR "expected one contents and one index file, found [${hhc}] and [${hhk}]")
endif()
read_sjis("${hhc}" contents)
read_sjis("${hhk}" index)
sitemap_targets("${contents}" contents_targets)
sitemap_targets("${index}" index_targets)
foreach(target IN LISTS contents_targets index_targets)
    if(NOT EXISTS "${WORK_DIR}/chm/${target}")
        fail("contents or index lead to ${target}, which is not in the help file")
    endif()
endforeach()
foreach(name IN LISTS pages)
    if(NOT name IN_LIST contents_targets)
        fail("the contents do not lead to ${name}")
    endif()
endforeach()

# An index entry for every key, leading to a page.
foreach(key IN LISTS help_index_keys)
    string(REPLACE "+" "\\+" key_regex "${key}")
    if(NOT index MATCHES "<param name=\"Name\" value=\"${key_regex} キー\">[ \t\r\n]*<param name=\"Local\" value=\"[^\"]+\\.html")
        fail("the index has no entry \"${key} キー\" leading to a page")
    endif()
endforeach()

if(failures)
    list(JOIN failures "\n  " text)
    message(FATAL_ERROR "The help file is not as built from help/:\n  ${text}")
endif()
list(LENGTH pages page_count)
list(LENGTH help_index_keys key_count)
message(STATUS "${CHM}: ${page_count} pages, contents, index with ${key_count} keys")
