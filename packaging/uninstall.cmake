# SPDX-License-Identifier: MIT
# Takes away what `cmake --install` of a build put in place: every file named in the build's
# install manifests (install_manifest.txt of the game's install, install_manifest_ranking.txt of
# the ranking site's), then the folders below the install prefix that are left empty. Nothing
# else is touched: a score file ZMR.dat that the game wrote beside the program stays, and with it
# the game's folder. The manifests go too, so a second run finds nothing to do. The manifests name
# the final paths: an install staged below DESTDIR is taken away with the same DESTDIR.
#
#   cmake --build build --target uninstall
#   cmake -DBUILD_DIR=build -DGAME_DIR=lib/zanmira -P packaging/uninstall.cmake

cmake_policy(VERSION 3.25)
foreach(var BUILD_DIR GAME_DIR)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "uninstall.cmake needs -D${var}=...")
    endif()
endforeach()

file(GLOB manifests "${BUILD_DIR}/install_manifest.txt" "${BUILD_DIR}/install_manifest_*.txt")
if(NOT manifests)
    message(STATUS "Nothing to uninstall: no install manifest in ${BUILD_DIR}")
    return()
endif()

# The prefix, from where the programs went: folders are removed below it only.
function(prefix_of path suffix out)
    string(LENGTH "${path}" length)
    string(LENGTH "/${suffix}" suffix_length)
    if(length GREATER suffix_length)
        math(EXPR at "${length} - ${suffix_length}")
        string(SUBSTRING "${path}" ${at} -1 tail)
        if(tail STREQUAL "/${suffix}")
            string(SUBSTRING "${path}" 0 ${at} prefix)
            set(${out} "${prefix}" PARENT_SCOPE)
        endif()
    endif()
endfunction()

set(folders "")
set(prefixes "")
foreach(manifest IN LISTS manifests)
    file(STRINGS "${manifest}" paths)
    foreach(path IN LISTS paths)
        set(path "$ENV{DESTDIR}${path}")
        set(prefix "")
        prefix_of("${path}" "${GAME_DIR}/zanmira" prefix)
        if(NOT prefix)
            prefix_of("${path}" "bin/zanmira-ranking" prefix)
        endif()
        if(prefix)
            list(APPEND prefixes "${prefix}")
        endif()
        if(EXISTS "${path}" OR IS_SYMLINK "${path}")
            message(STATUS "Removing: ${path}")
            file(REMOVE "${path}")
        endif()
        get_filename_component(folder "${path}" DIRECTORY)
        list(APPEND folders "${folder}")
    endforeach()
    file(REMOVE "${manifest}")
endforeach()
list(REMOVE_DUPLICATES prefixes)

# Each folder and its parents, up to the prefix, while empty.
foreach(folder IN LISTS folders)
    foreach(prefix IN LISTS prefixes)
        string(FIND "${folder}/" "${prefix}/" at)
        if(NOT at EQUAL 0)
            continue()
        endif()
        while(IS_DIRECTORY "${folder}" AND NOT folder STREQUAL prefix)
            file(GLOB left LIST_DIRECTORIES true "${folder}/*" "${folder}/.*")
            if(left)
                break()
            endif()
            message(STATUS "Removing empty folder: ${folder}")
            file(REMOVE_RECURSE "${folder}")
            get_filename_component(folder "${folder}" DIRECTORY)
        endwhile()
    endforeach()
endforeach()
