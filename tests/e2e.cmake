# SPDX-License-Identifier: MIT
# The end-to-end test: the built program under a private Xvfb, played with xdotool.
add_test(NAME e2e
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/run.sh $<TARGET_FILE:zanmira> ${ZANMIRA_HOST}
                 ${PROJECT_SOURCE_DIR})
set_tests_properties(e2e PROPERTIES TIMEOUT 600 ENVIRONMENT "XDG_RUNTIME_DIR=${ZANMIRA_TEST_RUNTIME};XDG_DATA_HOME=${ZANMIRA_TEST_DATA};ZANMIRA_VERSION=${PROJECT_VERSION}")
