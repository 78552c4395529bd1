# SPDX-License-Identifier: MIT
# The ranking site end to end: the game played under Xvfb registers through its dialog, the
# server answers the address in headless Chromium (tests/e2e/ranking_site.sh).
if(TARGET zanmira-ranking AND NOT WIN32)
    add_test(NAME e2e_ranking_site
             COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/ranking_site.sh $<TARGET_FILE:zanmira>
                     $<TARGET_FILE:zanmira-ranking>)
    set_tests_properties(e2e_ranking_site PROPERTIES TIMEOUT 600
                         ENVIRONMENT "XDG_RUNTIME_DIR=${ZANMIRA_TEST_RUNTIME}")
endif()
