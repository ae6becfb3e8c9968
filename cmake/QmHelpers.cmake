# Shared build rules: one static library per folder, strict warnings on our own code.

# ThreadSanitizer for every target of the build (ours and the bundled libraries) when asked;
# tests then report data races and lock-order inversions. Use a build directory of its own.
if(QM_SANITIZE_THREAD)
    # GCC 12 warns that TSan does not model Asio's atomic_thread_fence; the fences Asio uses
    # are paired with atomics TSan does see, so the warning stays quiet (it would fail -Werror).
    add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-fsanitize=thread>
                        $<$<COMPILE_LANGUAGE:C,CXX>:-fno-omit-frame-pointer>
                        $<$<COMPILE_LANGUAGE:CXX>:-Wno-tsan>)
    add_link_options(-fsanitize=thread)
endif()

# Build cost. A cold build and test run is dominated by the compiler's front end and code
# generation for template-heavy headers (nlohmann, GoogleTest, Asio/Beast), not by our own lines;
# these settings trim what is paid for without changing what the tests check.
#
# Debug information in RelWithDebInfo (the default build type): full DWARF makes every
# translation unit about a third slower to compile and every link heavier, and only an
# interactive debugger needs it. "lines" keeps file and line in backtraces, sanitizer reports
# and profiles. Who steps through code configures with -DQM_DEBUG_INFO=full (or a Debug build).
set(QM_DEBUG_INFO lines CACHE STRING "Debug information in RelWithDebInfo builds: lines, full or none")
set_property(CACHE QM_DEBUG_INFO PROPERTY STRINGS lines full none)
if(QM_DEBUG_INFO STREQUAL "lines")
    add_compile_options($<$<AND:$<CONFIG:RelWithDebInfo>,$<COMPILE_LANGUAGE:C,CXX>>:-g1>)
elseif(QM_DEBUG_INFO STREQUAL "none")
    add_compile_options($<$<AND:$<CONFIG:RelWithDebInfo>,$<COMPILE_LANGUAGE:C,CXX>>:-g0>)
elseif(NOT QM_DEBUG_INFO STREQUAL "full")
    message(FATAL_ERROR "QM_DEBUG_INFO must be lines, full or none, not '${QM_DEBUG_INFO}'")
endif()

# The linker: GNU ld spends seconds on each of the many test programs; lld (scripts/setup installs
# it) links the same in a fraction. -DQM_LINKER=bfd (or gold, mold) picks another; an empty value
# leaves the compiler's default.
set(QM_LINKER lld CACHE STRING "Linker for -fuse-ld (lld, mold, gold, bfd; empty: the compiler's default)")
if(QM_LINKER)
    include(CheckLinkerFlag)
    check_linker_flag(CXX "-fuse-ld=${QM_LINKER}" QM_LINKER_WORKS_${QM_LINKER})
    if(QM_LINKER_WORKS_${QM_LINKER})
        add_link_options("-fuse-ld=${QM_LINKER}")
    else()
        message(WARNING "The linker '${QM_LINKER}' does not work here (scripts/setup installs lld); "
                        "linking with the compiler's default")
    endif()
endif()

# The tests' own code (fixtures, expectations, GoogleTest's macros) is compiled with less
# optimisation than the libraries it checks: the code under test keeps the build type's flags,
# while the heavy but simple test code compiles in about half the time of -O2 (-Og takes another
# 10-25% off -O1 on the heaviest test sources). Applied by qm_optimize_test_code() to every
# program under tests/.
set(QM_TEST_CODE_OPTIMIZATION -Og CACHE STRING
    "Optimisation of the tests' own sources in optimised builds (empty: the build type's)")

add_library(qm_warnings INTERFACE)
target_compile_options(qm_warnings INTERFACE
    $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wpedantic -Werror -Wshadow -Wnon-virtual-dtor
    -Wimplicit-fallthrough -Wno-missing-field-initializers>)
# GCC 12 at -O3 reports -Wrestrict on ordinary std::string concatenation (a known false positive
# of that release); keep it visible there but not fatal.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(qm_warnings INTERFACE $<$<COMPILE_LANGUAGE:CXX>:-Wno-error=restrict>)
endif()

# qm_library(<name> SOURCES <files...> [DEPS <targets...>] [PRIVATE_DEPS <targets...>])
function(qm_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE qm_warnings ${ARG_PRIVATE_DEPS})
endfunction()

# qm_test(<name> SOURCES <files...> DEPS <targets...>): one GoogleTest binary, cases discovered.
# The test root reaches the tests through qm_test_support (tests/support/test_root.h), not as a
# definition on every source, so that test sources compile alike in every checkout and ccache
# shares them.
function(qm_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} qm_test_support qm_warnings GTest::gmock
        GTest::gtest_main)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
        PROPERTIES ENVIRONMENT "STOWLARK_TEST_ROOT=${QM_TEST_ROOT}")
endfunction()

# qm_bench(<name> SOURCES <files...> DEPS <targets...>): a Google Benchmark program (not a test).
function(qm_bench name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} qm_warnings benchmark::benchmark_main)
endfunction()

# qm_embed_file(<out_var> <symbol> <file>): a generated source defining
# `std::string_view qm::assets::<symbol>()` with the file's bytes; rebuilt when the file changes.
function(qm_embed_file out_var symbol file)
    set(out "${CMAKE_CURRENT_BINARY_DIR}/embedded_${symbol}.cpp")
    add_custom_command(OUTPUT "${out}"
        COMMAND "${CMAKE_COMMAND}" -DINPUT=${file} -DOUTPUT=${out} -DSYMBOL=${symbol}
                -P "${PROJECT_SOURCE_DIR}/cmake/EmbedFile.cmake"
        DEPENDS "${file}" "${PROJECT_SOURCE_DIR}/cmake/EmbedFile.cmake"
        VERBATIM)
    set(${out_var} "${out}" PARENT_SCOPE)
endfunction()

# qm_optimize_test_code(<dir>): applies QM_TEST_CODE_OPTIMIZATION to every executable defined in
# <dir> and below (called once, after tests/ is added, so programs that are not made with qm_test
# are covered too). Debug builds keep -O0.
function(qm_optimize_test_code dir)
    if(NOT QM_TEST_CODE_OPTIMIZATION)
        return()
    endif()
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "EXECUTABLE")
            # At -O1 GCC 12 reports uninitialised reads and mismatched deletes inside std::optional
            # and Asio's coroutine frames that -O2 sees through; they are not faults of the tests.
            set(optimized "$<AND:$<NOT:$<CONFIG:Debug>>,$<COMPILE_LANGUAGE:CXX>>")
            target_compile_options(${target} PRIVATE
                "$<${optimized}:${QM_TEST_CODE_OPTIMIZATION}>"
                "$<${optimized}:-Wno-maybe-uninitialized>"
                "$<${optimized}:-Wno-mismatched-new-delete>")
        endif()
    endforeach()
    get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    foreach(subdir IN LISTS subdirs)
        qm_optimize_test_code("${subdir}")
    endforeach()
endfunction()
