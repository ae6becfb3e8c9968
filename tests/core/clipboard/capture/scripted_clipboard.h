#pragma once
// The in-memory clipboard behind a hook that runs after each format read, so that a test can
// play a program that copies while the capture reads.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sim/sim_clipboard.h"

namespace qm::test {

constexpr platform::ProcessId kOwnProcess = 1000;
constexpr platform::ProcessId kOtherProcess = 42;

class ScriptedClipboard final : public platform::Clipboard {
public:
    platform::SimClipboard sim{kOwnProcess};
    std::function<void(std::string_view format)> after_read;
    std::vector<std::string> reads;
    // A format whose read fails as when its owner goes away during the transfer.
    std::string failing_format;

    std::uint32_t sequence_number() const override { return sim.sequence_number(); }
    std::optional<platform::ClipboardOwner> owner() const override { return sim.owner(); }
    std::expected<std::vector<std::string>, platform::ClipboardError> available_formats() override {
        return sim.available_formats();
    }
    platform::ClipboardRead read_format(std::string_view format) override {
        reads.emplace_back(format);
        if (format == failing_format) {
            return std::unexpected(
                platform::ClipboardError{platform::ClipboardFailure::kFailed, "owner went away"});
        }
        auto read = sim.read_format(format);
        if (after_read) {
            after_read(format);
        }
        return read;
    }
    std::expected<std::uint32_t, platform::ClipboardError> write(
        const std::vector<platform::ClipboardEntry>& entries,
        std::optional<std::uint32_t> expected_sequence) override {
        return sim.write(entries, expected_sequence);
    }
    std::unique_ptr<platform::ClipboardSubscription> subscribe(
        platform::ClipboardChangeCallback callback) override {
        return sim.subscribe(std::move(callback));
    }
    bool hand_over_at_exit() override { return sim.hand_over_at_exit(); }
};

}  // namespace qm::test
