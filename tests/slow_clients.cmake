# SPDX-License-Identifier: MIT
# Slow clients (slowhttptest) against the built server at a low open file limit, while /healthz
# must keep answering within a second (tests/e2e/slow_clients.sh). About 20 s; it needs no
# display and shares nothing with the other tests, so it may run beside them.
if(TARGET zanmira-ranking AND NOT WIN32)
    add_test(NAME slow_clients
             COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/slow_clients.sh
                     $<TARGET_FILE:zanmira-ranking>)
    set_tests_properties(slow_clients PROPERTIES TIMEOUT 90 LABELS "attack")
endif()
