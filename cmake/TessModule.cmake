# tess_add_module(<name> [DEPS lib...])
# Builds tess_<name> from every .cpp under the calling folder (tests and benchmarks aside),
# tess_<name>_tests from every *_test.cpp, and tess_<name>_bench from every bench/*.cpp.
function(tess_add_module name)
    cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS;BENCH_DEPS" ${ARGN})
    set(lib tess_${name})
    file(GLOB_RECURSE all_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    set(sources "")
    set(tests "")
    set(benches "")
    foreach(src IN LISTS all_sources)
        if(src MATCHES "/bench/[^/]*\\.cpp$")
            list(APPEND benches ${src})
        elseif(src MATCHES "_test\\.cpp$")
            list(APPEND tests ${src})
        elseif(NOT src MATCHES "/testdata/")
            list(APPEND sources ${src})
        endif()
    endforeach()

    if(sources)
        add_library(${lib} STATIC ${sources})
        target_link_libraries(${lib} PUBLIC ${ARG_DEPS})
    else()
        add_library(${lib} INTERFACE)
        target_link_libraries(${lib} INTERFACE ${ARG_DEPS})
    endif()

    if(TESS_TESTS AND tests)
        add_executable(${lib}_tests ${tests})
        tess_test_support_for(${name} support ${ARG_DEPS} ${ARG_TEST_DEPS})
        target_link_libraries(${lib}_tests PRIVATE ${lib} ${ARG_TEST_DEPS} ${support} GTest::gtest
                              GTest::gtest_main)
        target_compile_definitions(${lib}_tests PRIVATE
                                   TESS_TESTDATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
        tess_add_test_shards(${lib}_tests)
    endif()

    if(TESS_BENCH AND benches)
        add_executable(${lib}_bench ${benches})
        target_link_libraries(${lib}_bench PRIVATE ${lib} ${ARG_BENCH_DEPS} benchmark::benchmark
                              benchmark::benchmark_main)
    endif()
endfunction()
