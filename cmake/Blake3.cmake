# BLAKE3 from the reference C sources that Debian's librust-blake3-dev installs.
file(GLOB QM_BLAKE3_DIRS LIST_DIRECTORIES true "/usr/share/cargo/registry/blake3-*/c")
list(SORT QM_BLAKE3_DIRS COMPARE NATURAL ORDER DESCENDING)
list(GET QM_BLAKE3_DIRS 0 QM_BLAKE3_DIR)
if(NOT EXISTS "${QM_BLAKE3_DIR}/blake3.h")
    message(FATAL_ERROR "BLAKE3 sources not found; install librust-blake3-dev (scripts/setup)")
endif()

set(QM_BLAKE3_SOURCES
    "${QM_BLAKE3_DIR}/blake3.c"
    "${QM_BLAKE3_DIR}/blake3_dispatch.c"
    "${QM_BLAKE3_DIR}/blake3_portable.c")
set(QM_BLAKE3_DEFINES)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
    foreach(impl sse2 sse41 avx2 avx512)
        list(APPEND QM_BLAKE3_SOURCES "${QM_BLAKE3_DIR}/blake3_${impl}_x86-64_unix.S")
    endforeach()
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "aarch64|arm64")
    list(APPEND QM_BLAKE3_SOURCES "${QM_BLAKE3_DIR}/blake3_neon.c")
    list(APPEND QM_BLAKE3_DEFINES BLAKE3_USE_NEON=1)
else()
    list(APPEND QM_BLAKE3_DEFINES BLAKE3_NO_SSE2 BLAKE3_NO_SSE41 BLAKE3_NO_AVX2 BLAKE3_NO_AVX512)
endif()

add_library(qm_blake3 STATIC ${QM_BLAKE3_SOURCES})
target_include_directories(qm_blake3 SYSTEM PUBLIC "${QM_BLAKE3_DIR}")
target_compile_definitions(qm_blake3 PRIVATE ${QM_BLAKE3_DEFINES})
set_target_properties(qm_blake3 PROPERTIES POSITION_INDEPENDENT_CODE ON UNITY_BUILD OFF)
