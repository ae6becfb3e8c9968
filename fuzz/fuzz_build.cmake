# The instrumented build of the fuzz targets (QM_FUZZ, configured by scripts/fuzz with clang):
# every target of the tree gets libFuzzer's coverage hooks, AddressSanitizer and UBSan, so that
# a fault deep in product code stops the run at the input that caused it. Use a build directory
# of its own (build-fuzz/).
if(NOT QM_FUZZ)
    return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "QM_FUZZ needs clang (libFuzzer); scripts/fuzz configures it")
endif()
add_compile_options(
    $<$<COMPILE_LANGUAGE:C,CXX>:-fsanitize=fuzzer-no-link,address,undefined>
    $<$<COMPILE_LANGUAGE:C,CXX>:-fno-sanitize-recover=undefined>
    $<$<COMPILE_LANGUAGE:C,CXX>:-fno-omit-frame-pointer>)
add_link_options(-fsanitize=address,undefined)
# libstdc++ 12 offers <expected> only to compilers that announce C++20 concepts in full
# (__cpp_concepts 202002L); clang before 19 implements what <expected> uses (conditionally
# trivial special members, clang 16) but still announces 201907L.
if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 16)
    message(FATAL_ERROR "QM_FUZZ needs clang 16 or later for libstdc++'s <expected>")
endif()
if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 19)
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-D__cpp_concepts=202002L>
                        $<$<COMPILE_LANGUAGE:CXX>:-Wno-macro-redefined>)
endif()
# clang 16 keeps a thread_local's address across a coroutine's suspension, so a coroutine resumed
# on another worker uses the previous worker's thread data; Asio's awaitable frame recycling keeps
# its free frames there, and two workers then hand out one frame twice. The whole tree gets the
# define, or the frame class would differ between its libraries.
add_compile_definitions(BOOST_ASIO_DISABLE_AWAITABLE_FRAME_RECYCLING)
# The warnings are enforced by the GCC build; clang finds other ones (some of them false, as
# "expression result unused" on a fold over comma expressions) in code this build only
# instruments, so here they stay warnings.
set_property(TARGET qm_warnings APPEND PROPERTY INTERFACE_COMPILE_OPTIONS
             $<$<COMPILE_LANGUAGE:CXX>:-Wno-error>)
