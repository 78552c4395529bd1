# SPDX-License-Identifier: MIT
# Installing: the layout `cmake --install` gives, and the desktop entry and metadata it writes,
# checked by the desktop's own validators.
#
# Included from tests/CMakeLists.txt, this file registers the tests. Run with `cmake -P` by the
# test packaging_install, it installs the build twice and checks what it finds:
#   1. into a plain prefix: every file in its place and nothing else (no ranking server), the
#      link, the launcher's command and icon, the icons' sizes; and, where Xvfb and xdotool are at
#      hand, the game started through the link from another folder writes its score file in its
#      own folder;
#   2. staged below DESTDIR into a prefix with a blank and a "%" in its name: the link lands in
#      the staging folder and the launcher names the final path, quoted;
#   3. staged likewise, and uninstalled: nothing is left but a score file the game wrote.
# When the ranking site's server is built, its component is installed as well, each time asked
# for, and its program and systemd unit are checked the same way, and the unit by systemd's own
# validator where it is at hand. The build's own install manifests are put back afterwards, so
# that its uninstall still takes away what its owner installed.

if(NOT CMAKE_SCRIPT_MODE_FILE)
    if(WIN32)
        return()
    endif()
    set(packaging_dir ${CMAKE_CURRENT_BINARY_DIR}/packaging)
    set(packaging_prefix ${packaging_dir}/prefix)
    set(packaging_staged ${packaging_dir}/staged)
    set(packaging_staged_prefix "/opt/zan mira %1")
    set(server_built OFF)
    if(TARGET zanmira-ranking)
        set(server_built ON)
    endif()

    add_test(NAME packaging_install
             COMMAND ${CMAKE_COMMAND}
                     -DBUILD_DIR=${CMAKE_BINARY_DIR}
                     -DWORK_DIR=${packaging_dir}
                     -DPREFIX=${packaging_prefix}
                     -DSTAGED=${packaging_staged}
                     -DSTAGED_PREFIX=${packaging_staged_prefix}
                     -DGAME_DIR=${ZANMIRA_GAME_DIR}
                     -DAPP_ID=${ZANMIRA_APP_ID}
                     -DRUNTIME_DIR=${ZANMIRA_TEST_RUNTIME}
                     -DSERVER=${server_built}
                     -DUNIT_DIR=${ZANMIRA_SYSTEMD_UNIT_DIR}
                     -DUNINSTALL=${PROJECT_SOURCE_DIR}/packaging/uninstall.cmake
                     -P ${CMAKE_CURRENT_LIST_FILE})
    set_tests_properties(packaging_install PROPERTIES
        FIXTURES_SETUP packaging_installed TIMEOUT 120 ENVIRONMENT "XDG_DATA_HOME=${ZANMIRA_TEST_DATA}")

    # The validators look at what was installed, both launchers included.
    set(entry_a ${packaging_prefix}/share/applications/${ZANMIRA_APP_ID}.desktop)
    set(entry_b
        "${packaging_staged}${packaging_staged_prefix}/share/applications/${ZANMIRA_APP_ID}.desktop")
    set(metainfo ${packaging_prefix}/share/metainfo/${ZANMIRA_APP_ID}.metainfo.xml)

    find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
    find_program(APPSTREAMCLI appstreamcli)
    set(missing_note "not found: scripts/install-deps installs it")
    if(DESKTOP_FILE_VALIDATE)
        add_test(NAME packaging_desktop_entry
                 COMMAND ${DESKTOP_FILE_VALIDATE} ${entry_a} ${entry_b})
        # It reports problems on its output but may still end with 0.
        set_tests_properties(packaging_desktop_entry PROPERTIES
            FAIL_REGULAR_EXPRESSION "error|warning")
    else()
        add_test(NAME packaging_desktop_entry
                 COMMAND ${CMAKE_COMMAND} -E echo "desktop-file-validate ${missing_note}")
        set_tests_properties(packaging_desktop_entry PROPERTIES SKIP_REGULAR_EXPRESSION "not found")
    endif()
    if(APPSTREAMCLI)
        add_test(NAME packaging_metainfo COMMAND ${APPSTREAMCLI} validate --no-net ${metainfo})
    else()
        add_test(NAME packaging_metainfo
                 COMMAND ${CMAKE_COMMAND} -E echo "appstreamcli ${missing_note}")
        set_tests_properties(packaging_metainfo PROPERTIES SKIP_REGULAR_EXPRESSION "not found")
    endif()
    set_tests_properties(packaging_desktop_entry packaging_metainfo PROPERTIES
        FIXTURES_REQUIRED packaging_installed)

    find_program(SYSTEMD_ANALYZE systemd-analyze)
    if(server_built AND SYSTEMD_ANALYZE)
        add_test(NAME packaging_systemd_unit
                 COMMAND ${SYSTEMD_ANALYZE} verify --man=no
                         ${packaging_prefix}/${ZANMIRA_SYSTEMD_UNIT_DIR}/zanmira-ranking.service)
        set_tests_properties(packaging_systemd_unit PROPERTIES
            FIXTURES_REQUIRED packaging_installed)
    endif()
    return()
endif()

# --- The check, run as a script -----------------------------------------------------------------

cmake_policy(VERSION 3.25)

# Records the message when the condition, the text of an if(), does not hold.
set(failures "")
function(expect condition message)
    cmake_language(EVAL CODE
                   "if(${condition})\nset(holds TRUE)\nelse()\nset(holds FALSE)\nendif()")
    if(NOT holds)
        set(failures ${failures} "${message}" PARENT_SCOPE)
    endif()
endfunction()

# Installs the build (the components named after the destdir, else the default ones).
function(install_build prefix destdir)
    set(env "")
    if(destdir)
        set(env ${CMAKE_COMMAND} -E env "DESTDIR=${destdir}")
    else()
        set(env ${CMAKE_COMMAND} -E env --unset=DESTDIR)
    endif()
    set(components "")
    foreach(component IN LISTS ARGN)
        list(APPEND components --component ${component})
    endforeach()
    execute_process(COMMAND ${env} ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
                            ${components}
                    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "cmake --install into ${destdir}${prefix} failed:\n${output}")
    endif()
endfunction()

# The value of a key of the desktop entry's main group.
function(entry_value file key out)
    file(STRINGS "${file}" lines REGEX "^${key}=")
    list(LENGTH lines count)
    if(NOT count EQUAL 1)
        set(${out} "<${count} lines>" PARENT_SCOPE)
        return()
    endif()
    string(REGEX REPLACE "^${key}=" "" value "${lines}")
    set(${out} "${value}" PARENT_SCOPE)
endfunction()

# Width and height of a PNG file, from its header.
function(png_size file out)
    file(READ "${file}" header OFFSET 16 LIMIT 8 HEX)
    string(SUBSTRING "${header}" 0 8 w)
    string(SUBSTRING "${header}" 8 8 h)
    math(EXPR w "0x${w}")
    math(EXPR h "0x${h}")
    set(${out} "${w}x${h}" PARENT_SCOPE)
endfunction()

set(program_rel "${GAME_DIR}/zanmira")
set(entry_rel "share/applications/${APP_ID}.desktop")
set(metainfo_rel "share/metainfo/${APP_ID}.metainfo.xml")
set(sizes 16 32 48 64 128 256)

# Every file below the folder, relative to it, sorted.
function(files_below folder out)
    file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE "${folder}" "${folder}/*")
    list(SORT found)
    set(${out} "${found}" PARENT_SCOPE)
endfunction()

# 1. A plain prefix.
file(REMOVE_RECURSE "${WORK_DIR}")
# The build's manifests name what its owner installed: kept aside while this test installs.
file(GLOB saved_manifests "${BUILD_DIR}/install_manifest*.txt")
if(saved_manifests)
    file(COPY ${saved_manifests} DESTINATION "${WORK_DIR}/saved-manifests")
endif()
install_build("${PREFIX}" "")

set(expected "bin/zanmira" "${program_rel}" "${GAME_DIR}/ZMR.chm" "${entry_rel}"
    "${metainfo_rel}" "${GAME_DIR}/libzanmira_analysis_window.so")
foreach(size IN LISTS sizes)
    list(APPEND expected "share/icons/hicolor/${size}x${size}/apps/${APP_ID}.png")
endforeach()
list(SORT expected)
files_below("${PREFIX}" found)
expect("found STREQUAL expected" "installed files: [${found}], expected: [${expected}]")

# The ranking site's server only when asked for.
set(unit_rel "${UNIT_DIR}/zanmira-ranking.service")
if(SERVER)
    install_build("${PREFIX}" "" ranking)
    set(with_server ${expected} "bin/zanmira-ranking" "${unit_rel}")
    list(SORT with_server)
    files_below("${PREFIX}" found)
    expect("found STREQUAL with_server"
           "with the ranking component: [${found}], expected: [${with_server}]")
endif()

set(program "${PREFIX}/${program_rel}")
set(link "${PREFIX}/bin/zanmira")
expect("IS_SYMLINK \"${link}\"" "bin/zanmira is not a link")
if(IS_SYMLINK "${link}")
    file(READ_SYMLINK "${link}" target)
    expect("NOT IS_ABSOLUTE \"${target}\"" "bin/zanmira points to ${target}, not relatively")
    file(REAL_PATH "${link}" resolved)
    file(REAL_PATH "${program}" real_program)
    expect("resolved STREQUAL real_program" "bin/zanmira leads to ${resolved}")
endif()

set(entry "${PREFIX}/${entry_rel}")
entry_value("${entry}" Exec exec)
entry_value("${entry}" Icon icon)
expect("exec STREQUAL program" "the launcher runs \"${exec}\", not ${program}")
expect("icon STREQUAL APP_ID" "the launcher's icon is \"${icon}\"")
file(READ "${PREFIX}/${metainfo_rel}" metainfo)
string(FIND "${metainfo}" "<id>${APP_ID}</id>" at_id)
string(FIND "${metainfo}" "<launchable type=\"desktop-id\">${APP_ID}.desktop</launchable>"
       at_launchable)
expect("at_id GREATER -1 AND at_launchable GREATER -1"
       "the metadata does not name ${APP_ID} and its launcher")
foreach(size IN LISTS sizes)
    png_size("${PREFIX}/share/icons/hicolor/${size}x${size}/apps/${APP_ID}.png" got)
    expect("got STREQUAL \"${size}x${size}\"" "the ${size}x${size} icon is ${got}")
endforeach()

# The ranking site's unit starts the installed server with its state in its own folder.
function(check_unit file program)
    file(STRINGS "${file}" exec REGEX "^ExecStart=")
    set(want_exec
        "ExecStart=${program} --listen 0.0.0.0:80 --db /var/lib/zanmira-ranking/ranking.sqlite")
    expect("exec STREQUAL want_exec" "the unit runs \"${exec}\"")
    file(STRINGS "${file}" settings REGEX "^(DynamicUser|StateDirectory)=")
    set(want_settings "DynamicUser=yes;StateDirectory=zanmira-ranking")
    expect("settings STREQUAL want_settings" "the unit's user and state: ${settings}")
    set(failures ${failures} PARENT_SCOPE)
endfunction()
if(SERVER)
    check_unit("${PREFIX}/${unit_rel}" "${PREFIX}/bin/zanmira-ranking")
endif()

# Started through the link from another folder, the game keeps its score file in its own folder.
find_program(XVFB_RUN xvfb-run)
find_program(XDOTOOL xdotool)
if(XVFB_RUN AND XDOTOOL)
    set(elsewhere "${WORK_DIR}/elsewhere")
    file(MAKE_DIRECTORY "${elsewhere}")
    file(WRITE "${WORK_DIR}/play-and-quit.sh" [[
QT_QPA_PLATFORM=xcb "$1" &
pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name Zanmira | head -n 1)
[ -n "$window" ] && xdotool windowfocus --sync "$window" key ctrl+q
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || exit 0; sleep 0.1; done
kill "$pid"
exit 1
]])
    execute_process(COMMAND ${CMAKE_COMMAND} -E env "XDG_RUNTIME_DIR=${RUNTIME_DIR}"
                            ${XVFB_RUN} -a sh "${WORK_DIR}/play-and-quit.sh" "${link}"
                    WORKING_DIRECTORY "${elsewhere}" TIMEOUT 60
                    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    expect("result EQUAL 0" "the game started through bin/zanmira did not end on Ctrl+Q:\n${output}")
    expect("EXISTS \"${PREFIX}/${GAME_DIR}/ZMR.dat\"" "no ZMR.dat beside the installed program")
    file(GLOB stray "${elsewhere}/*" "${PREFIX}/bin/ZMR.dat")
    expect("NOT stray" "files written outside the game's folder: ${stray}")
else()
    message(STATUS "xvfb-run or xdotool missing: the game was not started through the link")
endif()

# 2. Staged below DESTDIR, into a prefix whose name needs quoting in the launcher.
install_build("${STAGED_PREFIX}" "${STAGED}")
set(root "${STAGED}${STAGED_PREFIX}")
expect("IS_SYMLINK \"${root}/bin/zanmira\"" "no bin/zanmira in the staging folder")
file(REAL_PATH "${root}/bin/zanmira" resolved)
file(REAL_PATH "${root}/${program_rel}" real_program)
expect("resolved STREQUAL real_program" "the staged bin/zanmira leads to ${resolved}")
expect("EXISTS \"${root}/${metainfo_rel}\"" "no metadata in the staging folder")
entry_value("${root}/${entry_rel}" Exec exec)
entry_value("${root}/${entry_rel}" TryExec tryexec)
string(REPLACE "%" "%%" quoted "\"${STAGED_PREFIX}/${program_rel}\"")
expect("exec STREQUAL quoted" "the staged launcher runs ${exec}, not ${quoted}")
expect("tryexec STREQUAL \"${STAGED_PREFIX}/${program_rel}\""
       "the staged launcher tries ${tryexec}")
if(SERVER)
    install_build("${STAGED_PREFIX}" "${STAGED}" ranking)
    string(REPLACE "%" "%%" quoted_server "\"${STAGED_PREFIX}/bin/zanmira-ranking\"")
    check_unit("${root}/${unit_rel}" "${quoted_server}")
endif()

# 3. Installed (game and server) and uninstalled: only the score file the game wrote stays, in
# its folder. Staged again, into another folder, so that the validators still find the above.
set(staged_again "${WORK_DIR}/uninstalled")
set(root "${staged_again}${STAGED_PREFIX}")
install_build("${STAGED_PREFIX}" "${staged_again}")
if(SERVER)
    install_build("${STAGED_PREFIX}" "${staged_again}" ranking)
endif()
file(WRITE "${root}/${GAME_DIR}/ZMR.dat" "a score file")
execute_process(COMMAND ${CMAKE_COMMAND} -E env "DESTDIR=${staged_again}"
                        ${CMAKE_COMMAND} -DBUILD_DIR=${BUILD_DIR} -DGAME_DIR=${GAME_DIR}
                        -P ${UNINSTALL}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
expect("result EQUAL 0" "uninstall failed:\n${output}")
file(GLOB_RECURSE left LIST_DIRECTORIES true RELATIVE "${root}" "${root}/*")
list(SORT left)
# The game folder's parents, down to it, and the score file.
string(REPLACE "/" ";" parts "${GAME_DIR}")
set(want_left "")
set(folder "")
foreach(part IN LISTS parts)
    string(APPEND folder "${part}")
    list(APPEND want_left "${folder}")
    string(APPEND folder "/")
endforeach()
list(APPEND want_left "${GAME_DIR}/ZMR.dat")
list(SORT want_left)
expect("left STREQUAL want_left" "left after uninstall: [${left}], expected: [${want_left}]")
file(GLOB manifests_left "${BUILD_DIR}/install_manifest*.txt")
expect("NOT manifests_left" "uninstall left its manifests: ${manifests_left}")

# The build's own manifests back in place.
if(saved_manifests)
    file(GLOB saved "${WORK_DIR}/saved-manifests/*")
    file(COPY ${saved} DESTINATION "${BUILD_DIR}")
endif()

if(failures)
    list(JOIN failures "\n  " text)
    message(FATAL_ERROR "The installed layout is wrong:\n  ${text}")
endif()
message(STATUS "Installed layout checked in ${WORK_DIR}")
