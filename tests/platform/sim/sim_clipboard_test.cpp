/*
 * Runs the shared clipboard contract against the in-memory clipboard and then checks what only the
 * simulation offers. The harness plays both sides on one SimClipboard: the contract uses it
 * through the Clipboard interface, while the other program's copies and selections are injected
 * under a second process ID. The separate tests below drive a SimClipboard directly to cover a
 * busy owner, an owner that exits and the size cap. The last one checks that a SimDesktop and its
 * platform share one clipboard.
 */
#include "platform/sim/sim_clipboard.h"

#include "platform/sim/sim_desktop.h"

#include <gtest/gtest.h>

#include "core/util/utf.h"
#include "tests/platform/contract/clipboard_contract.h"

namespace qm::platform {
namespace {

// The two IDs must differ, or content from the other program would pass for our own.
constexpr ProcessId kOwnProcess = 100;
constexpr ProcessId kOtherProcess = 4242;

class SimHarness final : public contract::ClipboardHarness {
public:
    Clipboard& clipboard() override { return clipboard_; }
    ProcessId other_program_copies_text(const std::string& utf8) override {
        clipboard_.copy_from(kOtherProcess, {{std::string(kUnicodeTextFormat),
                                              contract::utf16_nul_bytes(to_utf16(utf8))}});
        return kOtherProcess;
    }
    void other_program_selects_text(const std::string& utf8) override {
        clipboard_.select_from(kOtherProcess, {{std::string(kUnicodeTextFormat),
                                                contract::utf16_nul_bytes(to_utf16(utf8))}});
    }
    // Returns the first Unicode text entry of the primary selection as UTF-8. No such entry gives
    // an empty string, the same as an empty text.
    std::string primary_text() override {
        for (const ClipboardEntry& entry : clipboard_.primary_entries()) {
            if (entry.format == kUnicodeTextFormat) {
                std::u16string units;
                // Takes two bytes per unit; the i + 1 bound leaves out an odd last byte.
                for (std::size_t i = 0; i + 1 < entry.bytes.size(); i += 2) {
                    // The low byte comes first: 2D 4E becomes 0x4E2D. Without the unsigned casts a
                    // byte of 0x80 or more could be sign-extended and overwrite the other half.
                    const auto unit = static_cast<char16_t>(
                        static_cast<unsigned char>(entry.bytes[i]) |
                        (static_cast<unsigned char>(entry.bytes[i + 1]) << 8));
                    // The stored block ends in a NUL unit, which is not part of the text.
                    if (unit == 0) {
                        break;
                    }
                    units.push_back(unit);
                }
                return to_utf8(units);
            }
        }
        return {};
    }

private:
    SimClipboard clipboard_{kOwnProcess};
};

using contract::ClipboardContract;

// The parameter is a factory, so each call builds a harness with a fresh clipboard. The fixed name
// works for one parameter only, since GoogleTest needs unique names.
INSTANTIATE_TEST_SUITE_P(Sim, ClipboardContract,
                         ::testing::Values([] { return std::make_unique<SimHarness>(); }),
                         [](const auto&) { return std::string("InMemory"); });

TEST(SimClipboard, ABusyOwnerFailsReadsAndWritesAsBusy) {
    SimClipboard clipboard(kOwnProcess);
    clipboard.copy_from(kOtherProcess, {{"X", "y"}});
    clipboard.set_busy(true);
    EXPECT_EQ(clipboard.read_format("X").error().failure, ClipboardFailure::kBusy);
    EXPECT_EQ(clipboard.available_formats().error().failure, ClipboardFailure::kBusy);
    EXPECT_EQ(clipboard.write({{"X", "z"}}, {}).error().failure, ClipboardFailure::kBusy);
    clipboard.set_busy(false);
    // Still "y": the refused write of "z" left the content alone.
    EXPECT_EQ(*clipboard.read_format("X"), "y");
}

TEST(SimClipboard, AnOwnerThatExitsLeavesNoOwnerAndNoContent) {
    SimClipboard clipboard(kOwnProcess);
    std::vector<std::uint32_t> changes;
    const auto subscription = clipboard.subscribe([&](std::uint32_t n) { changes.push_back(n); });
    clipboard.copy_from(kOtherProcess, {{"X", "y"}});
    clipboard.owner_exits();
    // The copy is change 1 and the exit is change 2, so losing the owner notifies subscribers too.
    EXPECT_EQ(changes, (std::vector<std::uint32_t>{1, 2}));
    EXPECT_EQ(clipboard.sequence_number(), 2u);
    EXPECT_EQ(clipboard.owner(), std::nullopt);
    EXPECT_TRUE(clipboard.available_formats()->empty());
    // The read itself succeeds and holds an empty optional: an absent format is not an error.
    EXPECT_FALSE(clipboard.read_format("X")->has_value());
}

TEST(SimClipboard, ABlockOverTheCapReadsAsAbsent) {
    SimClipboard clipboard(kOwnProcess);
    clipboard.copy_from(kOtherProcess,
                        {{"at cap", std::string(kMaxClipboardFormatBytes, 'a')},
                         {"over cap", std::string(kMaxClipboardFormatBytes + 1, 'a')}});
    // The cap is inclusive, and one byte more hides that format without affecting its neighbour.
    EXPECT_EQ(clipboard.read_format("at cap")->value().size(), kMaxClipboardFormatBytes);
    EXPECT_FALSE(clipboard.read_format("over cap")->has_value());
}

TEST(SimClipboard, TheDesktopsClipboardIsTheOneItsPlatformCarries) {
    SimDesktop desktop;
    Clipboard& clipboard = *desktop.platform()->clipboard;
    desktop.clipboard().copy_from(kOtherProcess, {{"X", "y"}});
    EXPECT_EQ(clipboard.owner(), (ClipboardOwner{kOtherProcess, false}));
    EXPECT_EQ(*clipboard.read_format("X"), "y");
    ASSERT_TRUE(clipboard.write({{"X", "z"}}, {}).has_value());
    // The flag turns true because the write came through the platform's own interface, under the
    // desktop's process ID.
    EXPECT_EQ(clipboard.owner(), (ClipboardOwner{SimDesktop::kOwnProcessId, true}));
    // Nothing outlives an in-memory desktop, so there is nobody to hand the content to.
    EXPECT_FALSE(clipboard.hand_over_at_exit());
    // The attempt is counted even though it returned false.
    EXPECT_EQ(desktop.clipboard().hand_over_count(), 1u);
}

}  // namespace
}  // namespace qm::platform
