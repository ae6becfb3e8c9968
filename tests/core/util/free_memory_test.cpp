#include "core/util/free_memory.h"

#include <malloc.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace qm {
namespace {

#if !defined(__SANITIZE_ADDRESS__)
// What the arenas hold from the system, mapped blocks left out.
std::size_t arena_bytes() {
    return ::mallinfo2().arena;
}
#endif

// A worker that once freed a document of some MB and then builds and frees many small blocks
// (its parse) gives that memory back when it is done: the free top of its arena does not stay
// with the arena once the allocator is configured as the program configures it (by default the
// freed document raises the trim threshold above the whole parse).
TEST(ConfigureAllocator, AWorkerThreadsFreedBlocksGoBackToTheSystem) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator serves the program";
#else
    configure_allocator();
    const std::size_t before = arena_bytes();
    std::size_t held = 0;
    std::thread worker([&] {
        void* document = std::malloc(20 << 20);
        std::memset(document, 1, 20 << 20);
        std::free(document);
        std::vector<void*> blocks;
        for (int i = 0; i < 24 * 16; ++i) {
            blocks.push_back(std::malloc(64 << 10));
            std::memset(blocks.back(), 1, 64 << 10);
        }
        held = arena_bytes();
        for (void* block : blocks)
            std::free(block);
    });
    worker.join();
    ASSERT_GE(held, before + (20 << 20)) << "the small blocks came from an arena";
    EXPECT_LT(arena_bytes(), before + (6 << 20));
#endif
}

}  // namespace
}  // namespace qm
