# The score file in a desktop session: the built program under a private Xvfb, ended by signals,
# started on a FIFO, run from a folder not named in UTF-8 and by an unprivileged player.
add_test(NAME e2e_scorefile
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/scorefile.sh $<TARGET_FILE:zanmira>)
set_tests_properties(e2e_scorefile PROPERTIES TIMEOUT 600)
