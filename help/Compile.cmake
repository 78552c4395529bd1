# SPDX-License-Identifier: MIT
# Compiles the help file, run with `cmake -P` by the build (see CMakeLists.txt here):
#
#   cmake -DSOURCE_DIR=<help> -DSTAGE_DIR=<folder> -DOUTPUT=<ZMR.chm> -DCHMCMD=<chmcmd>
#         -DICONV=<iconv> -DVERSION=<version> -P Compile.cmake
#
# A page says which version it describes with @VERSION@, which becomes the project's version.
#
# An HTML Help file whose language is Japanese (0x0411) is read in code page 932: its title, the
# names in its contents and index, and the page titles that its search lists. The sources are
# UTF-8, so every text file is converted to Shift_JIS in the staging folder, and each page's
# charset declaration is changed to match.
#
# Some help viewers (xchm's HTML view) break lines only at blanks, and Japanese text has none:
# in the staged pages every 、 and 。 of the body is followed by a line break, a blank to HTML,
# so that long sentences wrap there.
#
# chmcmd then compiles the staged project. It reports missing files and broken links as warnings
# and may still end with 0, so any warning fails the build here, as does a missing result.

cmake_policy(VERSION 3.25)
foreach(var SOURCE_DIR STAGE_DIR OUTPUT CHMCMD ICONV VERSION)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "Compile.cmake needs -D${var}=...")
    endif()
endforeach()

set(utf8_meta [[<meta charset="utf-8">]])
set(sjis_meta [[<meta http-equiv="Content-Type" content="text/html; charset=Shift_JIS">]])

file(REMOVE_RECURSE "${STAGE_DIR}")
file(MAKE_DIRECTORY "${STAGE_DIR}/images")

file(GLOB texts RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.html" "${SOURCE_DIR}/*.css"
     "${SOURCE_DIR}/*.hhp" "${SOURCE_DIR}/*.hhc" "${SOURCE_DIR}/*.hhk")
foreach(name IN LISTS texts)
    file(READ "${SOURCE_DIR}/${name}" text)
    if(name MATCHES "\\.html$")
        string(FIND "${text}" "${utf8_meta}" at)
        if(at EQUAL -1)
            message(FATAL_ERROR "help/${name} does not declare ${utf8_meta}")
        endif()
        string(REPLACE "${utf8_meta}" "${sjis_meta}" text "${text}")
        string(REPLACE "@VERSION@" "${VERSION}" text "${text}")
        string(FIND "${text}" "<body>" body)
        if(body EQUAL -1)
            message(FATAL_ERROR "help/${name} has no <body>")
        endif()
        string(SUBSTRING "${text}" 0 ${body} head)
        string(SUBSTRING "${text}" ${body} -1 text)
        string(REPLACE "、" "、\n" text "${text}")
        string(REPLACE "。" "。\n" text "${text}")
        string(PREPEND text "${head}")
    endif()
    file(WRITE "${STAGE_DIR}/${name}.utf8" "${text}")
    execute_process(COMMAND "${ICONV}" -f UTF-8 -t CP932 "${STAGE_DIR}/${name}.utf8"
                    OUTPUT_FILE "${STAGE_DIR}/${name}" ERROR_VARIABLE error
                    RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "help/${name} holds a character that Shift_JIS (code page 932) "
                            "lacks: ${error}")
    endif()
    file(REMOVE "${STAGE_DIR}/${name}.utf8")
endforeach()

file(GLOB images "${SOURCE_DIR}/images/*.png")
file(COPY ${images} DESTINATION "${STAGE_DIR}/images")

execute_process(COMMAND "${CHMCMD}" ZMR.hhp WORKING_DIRECTORY "${STAGE_DIR}"
                OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR output MATCHES "Warning|Error|rror:|xception|Can't"
   OR NOT EXISTS "${STAGE_DIR}/ZMR.chm")
    message(FATAL_ERROR "chmcmd could not compile the help (status ${result}):\n${output}")
endif()
file(COPY_FILE "${STAGE_DIR}/ZMR.chm" "${OUTPUT}")
