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
    set(environment "GTEST_TOTAL_SHARDS=${ARG_SHARDS}")
    if(TESS_SANITIZE)
        # GCC 12's runtime guesses where a dynamic TLS block starts from a header that glibc 2.36
        # no longer writes; when a block lands on the guessed alignment the leak check reads a
        # garbage range and its tracer dies at exit. The blocks are heap memory reachable from
        # the thread's own vector, so the leak check loses nothing without the guess.
        list(APPEND environment "ASAN_OPTIONS=intercept_tls_get_addr=0")
    endif()
    set(command ${exe})
    if(TESS_FUZZ)
        # Unoptimised code with the fuzzer's comparison hooks keeps every inlined temporary in a
        # padded stack slot of its own: the XML parser's deepest allowed nesting takes 11 MB of
        # stack there, against a few kilobytes optimised.
        set(command prlimit --stack=67108864 -- $<TARGET_FILE:${exe}>)
    endif()
    math(EXPR last "${ARG_SHARDS} - 1")
    foreach(index RANGE ${last})
        math(EXPR number "${index} + 1")
        set(name ${exe}.${number}of${ARG_SHARDS})
        add_test(NAME ${name} COMMAND ${command} WORKING_DIRECTORY ${ARG_WORKING_DIRECTORY})
        # An executable cut into more shards is a costly one: its shards start first, and the
        # quick ones fill the cores around them, even before CTest has timed a run.
        set_tests_properties(${name} PROPERTIES COST ${ARG_SHARDS}
                             ENVIRONMENT "${environment};GTEST_SHARD_INDEX=${index}")
    endforeach()
endfunction()

# tess_test_support_for(<layer> <out-var> [deps...])
# The test-double libraries (see testsupport/) a layer's tests may link: the layer's own and
# those of every layer its library depends on, directly or through others, lowest first. The
# dependencies must be targets already defined, which holds since lower layers come first.
function(tess_test_support_for layer out)
    set(pending ${ARGN})
    set(seen "")
    while(pending)
        list(POP_FRONT pending dep)
        if(dep IN_LIST seen OR NOT TARGET ${dep})
            continue()
        endif()
        list(APPEND seen ${dep})
        get_target_property(links ${dep} INTERFACE_LINK_LIBRARIES)
        if(links)
            list(APPEND pending ${links})
        endif()
    endwhile()
    set(found "")
    foreach(candidate IN LISTS TESS_LAYERS)
        if(IS_DIRECTORY ${CMAKE_SOURCE_DIR}/testsupport/${candidate}
           AND (candidate STREQUAL layer OR tess_${candidate} IN_LIST seen))
            list(APPEND found tess_testsupport_${candidate})
        endif()
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()
