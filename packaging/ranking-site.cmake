# SPDX-License-Identifier: MIT
# Installing the ranking site's server: bin/zanmira-ranking (server/CMakeLists.txt) and its
# systemd unit, <prefix>/lib/systemd/system/zanmira-ranking.service by default, whose ExecStart
# names the installed program (known only when installing: `--prefix` may change it then).
# Included from packaging/CMakeLists.txt when the server is built. Both are the component
# "ranking", installed only when asked for (`cmake --install build --component ranking`), never
# by a plain install of the game.

# A relative folder is below the install prefix; the Debian package names /lib/systemd/system.
set(ZANMIRA_SYSTEMD_UNIT_DIR "lib/systemd/system" CACHE STRING
    "Folder for the ranking site's systemd unit, below the install prefix unless absolute")

set(ZANMIRA_RANKING_EXEC "@ZANMIRA_RANKING_EXEC@")
configure_file(${CMAKE_CURRENT_LIST_DIR}/zanmira-ranking.service.in
               ${CMAKE_CURRENT_BINARY_DIR}/zanmira-ranking.service.in @ONLY)

install(CODE "
set(zanmira_unit_dir \"${ZANMIRA_SYSTEMD_UNIT_DIR}\")
set(zanmira_unit_template \"${CMAKE_CURRENT_BINARY_DIR}/zanmira-ranking.service.in\")
set(zanmira_unit_out \"${CMAKE_CURRENT_BINARY_DIR}/install-time/zanmira-ranking.service\")
" COMPONENT ranking EXCLUDE_FROM_ALL)
install(CODE [[
set(program "${CMAKE_INSTALL_PREFIX}/bin/zanmira-ranking")
# systemd's command line: a path of plain characters as it is, any other in double quotes with
# \ and " escaped; "%" starts a specifier, so it is doubled everywhere.
set(exec "${program}")
if(NOT exec MATCHES "^[A-Za-z0-9/._+,:=@-]+$")
    string(REPLACE "\\" "\\\\" exec "${exec}")
    string(REPLACE "\"" "\\\"" exec "${exec}")
    set(exec "\"${exec}\"")
endif()
string(REPLACE "%" "%%" ZANMIRA_RANKING_EXEC "${exec}")
configure_file("${zanmira_unit_template}" "${zanmira_unit_out}" @ONLY)
if(NOT IS_ABSOLUTE "${zanmira_unit_dir}")
    set(zanmira_unit_dir "${CMAKE_INSTALL_PREFIX}/${zanmira_unit_dir}")
endif()
file(INSTALL DESTINATION "${zanmira_unit_dir}" TYPE FILE
     FILES "${zanmira_unit_out}")
]] COMPONENT ranking EXCLUDE_FROM_ALL)
