#include "core/host/host_core.h"

#include <gtest/gtest.h>

#include <thread>

namespace qm {
namespace {

TEST(HostCore, CopiesShareOneState) {
    HostCore host = assemble_host_core(HostState{}, 28965);
    HostCore copy = host;
    std::thread other([copy] { copy.state->lock()->history_window = 77; });
    other.join();
    EXPECT_EQ(history_window_handle(host), 77u);
    EXPECT_EQ(copy.api_port, 28965);
}

TEST(HostCore, NoHistoryWindowBeforeItRegisters) {
    HostCore host = assemble_host_core(HostState{}, 0);
    EXPECT_EQ(history_window_handle(host), std::nullopt);
}

}  // namespace
}  // namespace qm
