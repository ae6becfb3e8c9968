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
function(qm_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} qm_warnings GTest::gmock GTest::gtest_main)
    target_compile_definitions(${name} PRIVATE QM_TEST_ROOT="${QM_TEST_ROOT}")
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
