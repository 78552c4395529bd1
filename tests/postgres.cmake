# SPDX-License-Identifier: MIT
# The ranking server's suites once more on PostgreSQL: the same programs, pointed by
# ZANMIRA_TEST_POSTGRES at a throwaway cluster that the fixture below starts on a free loopback
# port before them and removes after them (scripts/pg-cluster). Labelled "postgresql", so that a
# run can leave them out (ctest -LE postgresql).
set(ZANMIRA_PG_BIN /usr/lib/postgresql/15/bin)
if(NOT TARGET zanmira_ranking_lib OR WIN32)
    return()
endif()
if(NOT EXISTS ${ZANMIRA_PG_BIN}/initdb)
    message(STATUS "PostgreSQL 15 not installed: the server suites run on SQLite only")
    return()
endif()

set(pg_state ${CMAKE_CURRENT_BINARY_DIR}/postgres)
add_test(NAME postgres_start COMMAND ${PROJECT_SOURCE_DIR}/scripts/pg-cluster init ${pg_state})
add_test(NAME postgres_stop COMMAND ${PROJECT_SOURCE_DIR}/scripts/pg-cluster destroy ${pg_state})
set_tests_properties(postgres_start PROPERTIES FIXTURES_SETUP postgres LABELS postgresql
                     TIMEOUT 120)
set_tests_properties(postgres_stop PROPERTIES FIXTURES_CLEANUP postgres LABELS postgresql
                     TIMEOUT 120)

foreach(suite tst_serversite tst_serverhttp tst_serverscale tst_servermetrics
              tst_servermoderation tst_serverstandings
              tst_serverplayers tst_serververify)
    if(NOT TARGET ${suite})
        continue()
    endif()
    add_test(NAME ${suite}_postgresql COMMAND ${suite})
    set_tests_properties(${suite}_postgresql PROPERTIES
        ENVIRONMENT "ZANMIRA_TEST_POSTGRES=${pg_state};ZANMIRA_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
        FIXTURES_REQUIRED postgres LABELS postgresql TIMEOUT 300)
endforeach()
