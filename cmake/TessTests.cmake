# tess_add_test_shards(<executable> [SHARDS n] [WORKING_DIRECTORY dir])
# Registers a GoogleTest executable with CTest as n shards (4 by default), named
# <executable>.<i>of<n>, so `ctest -j` spreads one executable over the cores while each process
# runs many tests: one process per test case costs more in start-up than the tests themselves.
# `ctest -R <executable>` still picks the executable; a failure prints the shard's whole output,
# with the failing test's name.
function(tess_add_test_shards exe)
    cmake_parse_arguments(ARG "" "SHARDS;WORKING_DIRECTORY" "" ${ARGN})
    if(NOT ARG_SHARDS)
        set(ARG_SHARDS 4)
    endif()
    if(NOT ARG_WORKING_DIRECTORY)
        set(ARG_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    endif()
    math(EXPR last "${ARG_SHARDS} - 1")
    foreach(index RANGE ${last})
        math(EXPR number "${index} + 1")
        set(name ${exe}.${number}of${ARG_SHARDS})
        add_test(NAME ${name} COMMAND ${exe} WORKING_DIRECTORY ${ARG_WORKING_DIRECTORY})
        set_tests_properties(${name} PROPERTIES
                             ENVIRONMENT "GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${index}")
    endforeach()
endfunction()

# tess_test_support_for(<layer> <out-var>)
# The test-double library a layer's tests link: the one of that layer, or else of the highest
# layer below it that has one (see testsupport/). Layers not in TESS_LAYERS get the highest.
function(tess_test_support_for layer out)
    set(found "")
    foreach(candidate IN LISTS TESS_LAYERS)
        if(IS_DIRECTORY ${CMAKE_SOURCE_DIR}/testsupport/${candidate})
            set(found tess_testsupport_${candidate})
        endif()
        if(candidate STREQUAL layer)
            break()
        endif()
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()
