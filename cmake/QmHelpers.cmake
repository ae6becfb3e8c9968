# Shared build rules: one static library per folder, strict warnings on our own code.

# ThreadSanitizer for every target of the build (ours and the bundled libraries) when asked;
# tests then report data races and lock-order inversions. Use a build directory of its own.
if(QM_SANITIZE_THREAD)
    # GCC 12 warns that TSan does not model Asio's atomic_thread_fence; the fences Asio uses
    # are paired with atomics TSan does see, so the warning stays quiet (it would fail -Werror).
    # With TSan's instrumentation GCC 12 also reports uninitialised reads inside std::optional
    # and std::variant moves that the plain build does not see; they stay visible, not fatal.
    add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-fsanitize=thread>
                        $<$<COMPILE_LANGUAGE:C,CXX>:-fno-omit-frame-pointer>
                        $<$<COMPILE_LANGUAGE:CXX>:-Wno-tsan>
                        $<$<COMPILE_LANGUAGE:CXX>:-Wno-error=maybe-uninitialized>)
    add_link_options(-fsanitize=thread)
endif()

# AddressSanitizer and UBSan for every target of the build when asked (scripts/sanitize): a heap
# fault, a leak or undefined behaviour stops the test that caused it with the whole stack. Use a
# build directory of its own.
if(QM_SANITIZE_ADDRESS)
    if(QM_SANITIZE_THREAD)
        message(FATAL_ERROR "QM_SANITIZE_ADDRESS and QM_SANITIZE_THREAD cannot share a build")
    endif()
    # With the sanitizers' checks inlined GCC 12 reports uninitialised reads inside std::optional
    # and std::variant moves, impossible bounds, and Asio's coroutine frames as freed by another
    # allocator than made them, none of which the plain build sees; they stay visible, not fatal.
    add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-fsanitize=address,undefined>
                        $<$<COMPILE_LANGUAGE:C,CXX>:-fno-sanitize-recover=undefined>
                        $<$<COMPILE_LANGUAGE:C,CXX>:-fno-omit-frame-pointer>
                        $<$<COMPILE_LANGUAGE:CXX>:-Wno-error=maybe-uninitialized>
                        $<$<COMPILE_LANGUAGE:CXX>:-Wno-error=array-bounds>
                        $<$<COMPILE_LANGUAGE:CXX>:-Wno-error=stringop-overflow>
                        $<$<COMPILE_LANGUAGE:CXX>:-Wno-error=mismatched-new-delete>)
    add_link_options(-fsanitize=address,undefined)
    # The sanitized build is the checked build too: its assertions stay (NDEBUG unset), so the
    # lock-order checks of the ranked mutexes (core/util/lock_rank.h) and every assert run over
    # the whole suite.
    add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-UNDEBUG>)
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

# Unity builds: the sources of one target are compiled a batch at a time as one translation unit,
# so the heavy headers every source includes (nlohmann, GoogleTest, Asio, Qt) are parsed and
# their templates instantiated once per batch instead of once per source. A source whose file-local
# names clash with another's in its batch has the name renamed or is listed in
# cmake/UnitySolo.cmake. -DQM_UNITY_BUILD=OFF compiles every source on its own (for a check that
# each source stands alone, or the smallest rebuild after an edit). The batches are written by
# qm_finish_targets() (_qm_write_unity_batches below); CMAKE_UNITY_BUILD only marks the targets
# that take part (a target sets UNITY_BUILD OFF to stay out).
option(QM_UNITY_BUILD "Compile each target's sources in batches (unity build)" ON)
set(QM_UNITY_BUILD_BATCH_SIZE 16 CACHE STRING "Sources per unity batch (0: one batch per target)")
if(QM_UNITY_BUILD)
    set(CMAKE_UNITY_BUILD ON)
    set(CMAKE_UNITY_BUILD_BATCH_SIZE ${QM_UNITY_BUILD_BATCH_SIZE})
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
# A source in a unity batch is no longer the main file, so GCC takes a class that holds one of the
# source's own file-local types for a header's class and warns; a build of single sources keeps
# the check (the warning is GCC's own).
if(QM_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(qm_warnings INTERFACE $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
    # With a batch's sources in view GCC 12 inlines std::string's growth paths further and then
    # reports impossible bounds inside char_traits (false positives of that release, like -Wrestrict
    # below); they stay visible but do not fail the build.
    if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
        target_compile_options(qm_warnings INTERFACE
            $<$<COMPILE_LANGUAGE:CXX>:-Wno-error=array-bounds -Wno-error=stringop-overflow>)
    endif()
endif()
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

# qm_window_module(<name> DEPS <targets...>): one window as the process links it, a target with
# no sources of its own that names what the window brings: its ui library and the implementation
# of its typed host (ui/app/window_hosts). The process links the windows' modules, so that a new
# window adds its module and the process's link line one name. scripts/check-includes reads these
# calls beside the qm_library ones: an include reached through a module follows a link.
function(qm_window_module name)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
endfunction()

# qm_test(<name> SOURCES <files...> DEPS <targets...>): one GoogleTest binary, cases discovered.
# The test root reaches the tests through qm_test_support (tests/support/test_root.h), not as a
# definition on every source, so that test sources compile alike in every checkout and ccache
# shares them.
function(qm_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} qm_test_support qm_warnings GTest::gmock
        qm_test_main)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
        PROPERTIES ENVIRONMENT "STOWLARK_TEST_ROOT=${QM_TEST_ROOT}")
endfunction()

# qm_desktop_test_shards(<name> SHARDS <n> [COST <c>] COMMAND <program> <args...>
#                        [ENVIRONMENT <VAR=value...>]): a GoogleTest program's run on a private X
# server (scripts/with-xvfb, label desktop) as <n> ctest entries <name>_<i>of<n>, each running every
# n-th of its tests (GoogleTest's sharding) under an X server of its own. A long run of tests that
# mostly wait on the other programs is then run side by side instead of one after the other.
function(qm_desktop_test_shards name)
    cmake_parse_arguments(ARG "" "SHARDS;COST" "COMMAND;ENVIRONMENT" ${ARGN})
    math(EXPR last "${ARG_SHARDS} - 1")
    foreach(index RANGE ${last})
        math(EXPR number "${index} + 1")
        set(entry "${name}_${number}of${ARG_SHARDS}")
        add_test(NAME ${entry} COMMAND "${PROJECT_SOURCE_DIR}/scripts/with-xvfb" ${ARG_COMMAND})
        set_tests_properties(${entry} PROPERTIES LABELS desktop ENVIRONMENT
            "${ARG_ENVIRONMENT};GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${index}")
        if(ARG_COST)
            set_tests_properties(${entry} PROPERTIES COST ${ARG_COST})
        endif()
    endforeach()
endfunction()

# qm_test_helper(<name> SOURCES <files...> DEPS <targets...>): the compiled part of a test helper
# header that more than one test program or benchmark includes: its functions that read or write
# the host's state, so that the header itself needs only the host handle. The programs link it.
function(qm_test_helper name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} qm_test_support PRIVATE qm_warnings)
endfunction()

# qm_bench(<name> SOURCES <files...> DEPS <targets...>): a Google Benchmark program (not a test).
function(qm_bench name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} qm_test_support qm_warnings
        benchmark::benchmark_main)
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

# qm_test_code_options(<target>): the test code's optimisation on one target.
function(qm_test_code_options target)
    if(NOT QM_TEST_CODE_OPTIMIZATION)
        return()
    endif()
    # At -O1 GCC 12 reports uninitialised reads and mismatched deletes inside std::optional
    # and Asio's coroutine frames that -O2 sees through; they are not faults of the tests.
    set(optimized "$<AND:$<NOT:$<CONFIG:Debug>>,$<COMPILE_LANGUAGE:CXX>>")
    target_compile_options(${target} PRIVATE
        "$<${optimized}:${QM_TEST_CODE_OPTIMIZATION}>"
        "$<${optimized}:-Wno-maybe-uninitialized>"
        "$<${optimized}:-Wno-mismatched-new-delete>")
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
            qm_test_code_options(${target})
        endif()
    endforeach()
    get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    foreach(subdir IN LISTS subdirs)
        qm_optimize_test_code("${subdir}")
    endforeach()
endfunction()

# Precompiled headers: the standard library headers most sources include, nlohmann's JSON (in
# about two thirds of all sources) and, for the test programs, GoogleTest and gmock are compiled
# once into a precompiled header that every target of a kind reuses. GCC takes a precompiled
# header only where it was made with the same code model, so there is one per kind: libraries and
# test programs, each with and without -fPIC (whatever links Qt compiles with -fPIC). Only headers
# that no compile definition of ours or of a package changes go in; a header that GCC refused
# would be read as text again (slower, never wrong). -DQM_PRECOMPILED_HEADERS=OFF builds without
# them (with -DQM_UNITY_BUILD=OFF that shows that every source includes what it uses).
#
# GCC only: clang refuses a precompiled header made with other options instead of reading the
# header again (the fuzz build, scripts/fuzz, compiles with clang).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(QM_PRECOMPILED_HEADERS_DEFAULT ON)
else()
    set(QM_PRECOMPILED_HEADERS_DEFAULT OFF)
endif()
option(QM_PRECOMPILED_HEADERS "Reuse precompiled headers of the heavy common headers"
    ${QM_PRECOMPILED_HEADERS_DEFAULT})
set(QM_PCH_LIBRARY_HEADERS
    <algorithm> <array> <chrono> <cstddef> <cstdint> <expected> <filesystem> <functional> <map>
    <memory> <mutex> <optional> <span> <string> <string_view> <utility> <variant> <vector>
    <nlohmann/json.hpp>)
set(QM_PCH_TEST_HEADERS ${QM_PCH_LIBRARY_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)
# Every C and C++ source compiles with -pthread: the targets that link Qt, librsvg or cairo get it
# from those packages' flags, and it defines _REENTRANT, which the standard headers read; GCC takes
# a precompiled header only where that definition is the same as when it was made.
add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-pthread>)

# ccache: one cache for every checkout of the tree. Paths below the source root are hashed relative
# to the build folder (base_dir) and the working folder is left out of the hash (hash_dir), so a
# clone in another folder compiles from the cache; the source root is mapped to "." in debug
# information and __FILE__, so the objects are the same whichever folder built them. Compiles that
# use a precompiled header are cached only with the pch_defines and time_macros sloppiness and
# -fpch-preprocess; the header itself is cached too, so a fresh build folder still hits, and a
# fresh clone's file times (include_file_mtime, include_file_ctime) do not make it miss. The
# settings go through the launcher, so every way of building the tree gets them.
if(QM_CCACHE)
    set(QM_CCACHE_LAUNCHER "${CMAKE_COMMAND}" -E env
        "CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}" "CCACHE_NOHASHDIR=1"
        "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
        "${QM_CCACHE}")
    set(CMAKE_C_COMPILER_LAUNCHER ${QM_CCACHE_LAUNCHER})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${QM_CCACHE_LAUNCHER})
    if(QM_PRECOMPILED_HEADERS AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fpch-preprocess>)
    endif()
endif()
add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.>")

# A precompiled header that GCC refuses (an option or definition that changes what it holds) is
# reported, so that a target does not silently lose it.
if(QM_PRECOMPILED_HEADERS AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(qm_warnings INTERFACE
        $<$<COMPILE_LANGUAGE:CXX>:-Winvalid-pch -Wno-error=invalid-pch>)
endif()

# Whether what links <dep> publicly compiles with -fPIC. Packages' imported targets are seen only
# in the folder that found them; Qt's (which carry -fPIC) are known by name.
function(_qm_dependency_pic dep out_var)
    set(result OFF)
    if(dep MATCHES "^Qt6?::")
        set(result ON)
    elseif(NOT dep MATCHES "\\$<" AND TARGET ${dep})
        _qm_interface_pic(${dep} result)
    endif()
    set(${out_var} ${result} PARENT_SCOPE)
endfunction()

# Whether any of the linked <deps> (a list, or a NOTFOUND value) makes its users compile with -fPIC.
function(_qm_any_dependency_pic deps out_var)
    set(result OFF)
    if(deps)
        foreach(dep IN LISTS deps)
            _qm_dependency_pic("${dep}" dep_pic)
            if(dep_pic)
                set(result ON)
                break()
            endif()
        endforeach()
    endif()
    set(${out_var} ${result} PARENT_SCOPE)
endfunction()

# Whether <target>'s users compile with -fPIC (it or what it links publicly carries the option).
function(_qm_interface_pic target out_var)
    get_property(known GLOBAL PROPERTY "QM_INTERFACE_PIC_${target}" SET)
    if(known)
        get_property(result GLOBAL PROPERTY "QM_INTERFACE_PIC_${target}")
        set(${out_var} ${result} PARENT_SCOPE)
        return()
    endif()
    set(result OFF)
    get_target_property(options ${target} INTERFACE_COMPILE_OPTIONS)
    get_target_property(pic ${target} INTERFACE_POSITION_INDEPENDENT_CODE)
    if(pic OR (options AND "-fPIC" IN_LIST options))
        set(result ON)
    else()
        get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
        _qm_any_dependency_pic("${links}" result)
    endif()
    set_property(GLOBAL PROPERTY "QM_INTERFACE_PIC_${target}" ${result})
    set(${out_var} ${result} PARENT_SCOPE)
endfunction()

# Whether <target>'s own sources compile with -fPIC.
function(_qm_compiles_pic target out_var)
    get_target_property(pic ${target} POSITION_INDEPENDENT_CODE)
    get_target_property(options ${target} COMPILE_OPTIONS)
    set(result OFF)
    if(pic OR (options AND "-fPIC" IN_LIST options))
        set(result ON)
    else()
        get_target_property(links ${target} LINK_LIBRARIES)
        _qm_any_dependency_pic("${links}" result)
    endif()
    set(${out_var} ${result} PARENT_SCOPE)
endfunction()

# The four targets that own the precompiled headers the others reuse.
function(_qm_add_pch_owners)
    set(source "${PROJECT_BINARY_DIR}/qm_pch_owner.cpp")
    file(CONFIGURE OUTPUT "${source}" CONTENT "// The precompiled header's owner compiles nothing else.\n")
    foreach(kind library test)
        foreach(model static pic)
            set(owner qm_pch_${kind}_${model})
            add_library(${owner} STATIC "${source}")
            set_target_properties(${owner} PROPERTIES UNITY_BUILD OFF)
            target_link_libraries(${owner} PRIVATE qm_warnings nlohmann_json::nlohmann_json)
            if(model STREQUAL "pic")
                set_target_properties(${owner} PROPERTIES POSITION_INDEPENDENT_CODE ON)
            endif()
            if(kind STREQUAL "test")
                target_link_libraries(${owner} PRIVATE GTest::gmock GTest::gtest)
                qm_test_code_options(${owner})
                target_precompile_headers(${owner} PRIVATE ${QM_PCH_TEST_HEADERS})
            else()
                target_precompile_headers(${owner} PRIVATE ${QM_PCH_LIBRARY_HEADERS})
            endif()
        endforeach()
    endforeach()
endfunction()

# The sources and targets listed in cmake/UnitySolo.cmake compile source by source in a unity
# build.
include("${CMAKE_CURRENT_LIST_DIR}/UnitySolo.cmake")

function(_qm_apply_unity_solo_sources target)
    if(NOT QM_UNITY_BUILD)
        return()
    endif()
    if(target IN_LIST QM_UNITY_SOLO_TARGETS)
        set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
        set_property(GLOBAL APPEND PROPERTY QM_UNITY_SOLO_FOUND "${target}")
        return()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${source_dir}" NORMALIZE OUTPUT_VARIABLE path)
        cmake_path(RELATIVE_PATH path BASE_DIRECTORY "${PROJECT_SOURCE_DIR}" OUTPUT_VARIABLE relative)
        if(relative IN_LIST QM_UNITY_SOLO_SOURCES)
            set_source_files_properties("${path}" TARGET_DIRECTORY ${target}
                PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
            set_property(GLOBAL APPEND PROPERTY QM_UNITY_SOLO_FOUND "${relative}")
        endif()
    endforeach()
endfunction()

# The batches of a unity build are written here rather than by CMake, whose batch files include
# each source by its absolute path: that path is part of what ccache hashes, so a checkout in
# another folder would find none of them in the cache (or only after running the preprocessor).
# Ours name each source from the source root, as every other include does. A batch holds the
# target's C++ sources in their order, as many as QM_UNITY_BUILD_BATCH_SIZE (0: all); a source
# with options, definitions or include folders of its own, a generated one, or one listed in
# cmake/UnitySolo.cmake compiles on its own.
function(_qm_write_unity_batches target)
    get_target_property(unity ${target} UNITY_BUILD)
    get_target_property(sources ${target} SOURCES)
    if(NOT unity OR NOT sources)
        return()
    endif()
    # CMake's own batching stays off for the target whatever happens below.
    set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
    get_target_property(source_dir ${target} SOURCE_DIR)
    get_target_property(binary_dir ${target} BINARY_DIR)
    set(kept)
    set(batched)
    foreach(source IN LISTS sources)
        set(alone ON)
        if(source MATCHES "\\.cpp$" AND NOT source MATCHES "\\$<")
            cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${source_dir}" NORMALIZE
                OUTPUT_VARIABLE path)
            cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${path}" NORMALIZE in_tree)
            cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${path}" NORMALIZE in_build)
            set(alone OFF)
            if(NOT in_tree OR in_build)
                set(alone ON)
            else()
                foreach(property SKIP_UNITY_BUILD_INCLUSION COMPILE_OPTIONS COMPILE_DEFINITIONS
                                 COMPILE_FLAGS INCLUDE_DIRECTORIES GENERATED)
                    get_source_file_property(value "${path}" TARGET_DIRECTORY ${target} ${property})
                    if(value)
                        set(alone ON)
                    endif()
                endforeach()
            endif()
        endif()
        if(alone)
            list(APPEND kept "${source}")
        else()
            cmake_path(RELATIVE_PATH path BASE_DIRECTORY "${PROJECT_SOURCE_DIR}" OUTPUT_VARIABLE relative)
            list(APPEND batched "${relative}")
        endif()
    endforeach()
    list(LENGTH batched count)
    if(count LESS 2)
        return()
    endif()
    set(size ${QM_UNITY_BUILD_BATCH_SIZE})
    if(size LESS_EQUAL 0)
        set(size ${count})
    endif()
    set(index 0)
    set(in_batch 0)
    set(content "")
    foreach(relative IN LISTS batched)
        string(APPEND content "#include \"${relative}\"\n")
        math(EXPR in_batch "${in_batch} + 1")
        if(in_batch EQUAL size)
            _qm_write_unity_batch("${binary_dir}/${target}_batches/batch_${index}.cpp" "${content}")
            list(APPEND kept "${binary_dir}/${target}_batches/batch_${index}.cpp")
            math(EXPR index "${index} + 1")
            set(in_batch 0)
            set(content "")
        endif()
    endforeach()
    if(in_batch GREATER 0)
        _qm_write_unity_batch("${binary_dir}/${target}_batches/batch_${index}.cpp" "${content}")
        list(APPEND kept "${binary_dir}/${target}_batches/batch_${index}.cpp")
    endif()
    set_property(TARGET ${target} PROPERTY SOURCES ${kept})
    target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}")
endfunction()

# Written only when its list changes, so that a configure does not rebuild the batch.
function(_qm_write_unity_batch file content)
    file(CONFIGURE OUTPUT "${file}" CONTENT "// Generated: one unity batch.\n${content}" @ONLY)
endfunction()

# An entry of the list that names no source any more is reported, so that the list stays true.
function(_qm_check_unity_solo_list)
    if(NOT QM_UNITY_BUILD)
        return()
    endif()
    get_property(found GLOBAL PROPERTY QM_UNITY_SOLO_FOUND)
    foreach(entry IN LISTS QM_UNITY_SOLO_SOURCES QM_UNITY_SOLO_TARGETS)
        if(NOT entry IN_LIST found)
            message(AUTHOR_WARNING "cmake/UnitySolo.cmake lists ${entry}, which the build does not have")
        endif()
    endforeach()
endfunction()

# qm_finish_targets(<dir>...): called once, after every folder is added. Every target defined in
# the folders and below gets its unity-build exceptions and reuses the precompiled header of its
# kind.
function(qm_finish_targets)
    if(QM_PRECOMPILED_HEADERS AND NOT TARGET qm_pch_library_static)
        _qm_add_pch_owners()
    endif()
    foreach(dir IN LISTS ARGN)
        _qm_finish_targets_in("${dir}")
    endforeach()
    _qm_check_unity_solo_list()
endfunction()

function(_qm_finish_targets_in dir)
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        if(target MATCHES "^qm_pch_")
            continue()
        endif()
        _qm_apply_unity_solo_sources(${target})
        if(QM_UNITY_BUILD)
            _qm_write_unity_batches(${target})
        endif()
        if(QM_PRECOMPILED_HEADERS)
            _qm_reuse_precompiled_header(${target})
        endif()
    endforeach()
    get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    foreach(subdir IN LISTS subdirs)
        _qm_finish_targets_in("${subdir}")
    endforeach()
endfunction()

function(_qm_reuse_precompiled_header target)
    get_target_property(type ${target} TYPE)
    get_target_property(sources ${target} SOURCES)
    # Only C++ targets: a C or assembler source has no precompiled header of its language.
    if(NOT type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$"
       OR NOT sources MATCHES "\\.(cpp|cxx)(;|$)" OR sources MATCHES "\\.(c|S)(;|$)")
        return()
    endif()
    get_target_property(links ${target} LINK_LIBRARIES)
    set(kind library)
    if(type STREQUAL "EXECUTABLE" AND links MATCHES "GTest::")
        set(kind test)
    endif()
    _qm_compiles_pic(${target} pic)
    if(pic)
        target_precompile_headers(${target} REUSE_FROM qm_pch_${kind}_pic)
    else()
        target_precompile_headers(${target} REUSE_FROM qm_pch_${kind}_static)
    endif()
endfunction()
