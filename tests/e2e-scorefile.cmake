# SPDX-License-Identifier: MIT
# The score file in a desktop session: the built program under a private Xvfb, ended by signals
# and by a logout through a session manager of the test's own (X session management, libSM),
# started on a FIFO, run from a folder not named in UTF-8 and by an unprivileged player.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ZANMIRA_SM REQUIRED IMPORTED_TARGET sm ice)
add_executable(session_manager e2e/session_manager.cpp)
target_link_libraries(session_manager PRIVATE PkgConfig::ZANMIRA_SM)

add_test(NAME e2e_scorefile
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/scorefile.sh $<TARGET_FILE:zanmira>
                 $<TARGET_FILE:session_manager>)
set_tests_properties(e2e_scorefile PROPERTIES TIMEOUT 600
    ENVIRONMENT "XDG_DATA_HOME=${ZANMIRA_TEST_DATA}")
