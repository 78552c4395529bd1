# SPDX-License-Identifier: MIT
# Every .cpp has a header of its name beside it, so that a reader who meets a name finds where
# it is declared, unless it is an entry point: a program's main(), a test suite (QTEST_MAIN and
# its kin) or a fuzzer's LLVMFuzzerTestOneInput.
#
# Included from tests/CMakeLists.txt, this file registers the test; run with `cmake -P`, it
# reads the sources under SOURCE_DIR and fails naming every .cpp without its header.

if(NOT CMAKE_SCRIPT_MODE_FILE)
    add_test(NAME headers COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                                  -P ${CMAKE_CURRENT_LIST_FILE})
    return()
endif()
cmake_minimum_required(VERSION 3.25)

set(folders base forms online game results register about assets analysis app server tools tests bench)
set(missing "")
set(checked 0)
foreach(folder IN LISTS folders)
    file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${folder}/*.cpp)
    foreach(source IN LISTS sources)
        math(EXPR checked "${checked} + 1")
        string(REGEX REPLACE "\\.cpp$" ".h" header "${source}")
        if(EXISTS ${SOURCE_DIR}/${header})
            continue()
        endif()
        file(STRINGS ${SOURCE_DIR}/${source} entry
             REGEX "^(int main\\(|(QTEST|ZANMIRA_TEST)_(GUILESS_|APPLESS_)?MAIN\\(|extern \"C\" int LLVMFuzzerTestOneInput)")
        if(NOT entry)
            string(APPEND missing "\n  ${source}")
        endif()
    endforeach()
endforeach()

if(checked LESS 50)
    message(FATAL_ERROR "Only ${checked} sources found under ${SOURCE_DIR}: is this the checkout?")
endif()
if(missing)
    message(FATAL_ERROR "Sources without a header of their name (and no entry point):${missing}")
endif()
message(STATUS "${checked} sources, each with its header or an entry point")
