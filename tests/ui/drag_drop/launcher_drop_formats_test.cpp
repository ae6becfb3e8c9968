/*
 * Checks how a launcher drop becomes an action or step text: format names are listed, their bytes
 * are read under a per-format limit and a shared budget, and the reads are resolved in order until
 * one yields an action. The listing and reading tests use plain name lists or drop data in memory,
 * while the resolution and step tests hand ready-made bytes to the code with a scripted decoder.
 * Expected lists are built from the fixed names, so they follow that list when it changes.
 */
#include "ui/drag_drop/launcher_drop_formats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/clipboard/capture/capture_services.h"
#include "tests/ui/drag_drop/memory_drop_data.h"
#include "ui/drag_drop/drop_formats.h"

namespace qm {
namespace {

using test::MemoryDropData;

// The launcher's payload decoders as the tests need them: an action object is bytes that
// start with "{" (taken as they are), "fail:" makes the decoder itself fail; payload text is
// the bytes up to the first NUL. Every parsed input is recorded.
class ScriptedPayloads final : public CaptureServices {
public:
    // Mutable because the decoder methods are const and the tests hold the services as const
    // objects.
    mutable std::vector<std::string> parsed;

    Expected<std::optional<std::string>, std::string> decode_payload_text(
        std::string_view bytes) const override {
        if (bytes.starts_with("fail:")) {
            return std::unexpected(std::string(bytes.substr(5)));
        }
        // Without a NUL, find gives npos and the whole input stays. Bytes made of NULs alone give
        // an empty text, not an absent one, so refusing empty steps is left to the caller.
        bytes = bytes.substr(0, bytes.find('\0'));
        return std::optional<std::string>(bytes);
    }
    Expected<std::optional<std::string>, std::string> parse_action_object(
        std::string_view bytes) const override {
        // Recorded before the branches, so failed and rejected inputs count as parsed too.
        parsed.emplace_back(bytes);
        if (bytes.starts_with("fail:")) {
            return std::unexpected(std::string(bytes.substr(5)));
        }
        // No value means "not an action", which is not a decoder failure: the resolver reports it
        // with its own "Invalid Ulvoran action drag format." text.
        if (!bytes.starts_with('{')) {
            return std::nullopt;
        }
        return std::optional<std::string>(bytes);
    }
    Expected<std::optional<std::string>, std::string> evaluate_text_expression(
        std::string_view, std::string_view) const override {
        return std::nullopt;
    }
    Expected<std::optional<ImportedImRich>, std::string> import_messenger_html(
        std::string_view, std::string_view, std::string_view,
        const std::filesystem::path&) const override {
        return std::nullopt;
    }
    Expected<std::string, std::string> html_plain_text(std::string_view) const override {
        return std::string();
    }
    Expected<std::optional<std::string>, std::string> perceptual_image_hash(
        std::string_view) const override {
        return std::nullopt;
    }
};

const std::vector<std::string> kFixed(kLauncherActionDropFormats.begin(),
                                      kLauncherActionDropFormats.end());

// Works on a copy of the fixed names, so one case's additions don't reach the next.
std::vector<std::string> fixed_then(std::vector<std::string> more) {
    std::vector<std::string> all = kFixed;
    all.insert(all.end(), more.begin(), more.end());
    return all;
}

TEST(LauncherDropFormats, ListsTheFixedNamesThenTheQualifyingOffers) {
    struct Case {
        std::vector<std::string> offered;
        std::vector<std::string> listed;
    };
    // The fixed names are listed even when nothing is offered. Among the offers, "text/plain" is
    // passed over, and names that qualify follow in offer order with their own spelling, so
    // "ULVORAN-ACTION-custom" keeps its capitals.
    const std::vector<Case> cases = {
        {{}, kFixed},
        {{"text/plain", "Vendor.ActionItemDrag.Format", "ulvoran-actions"},
         fixed_then({"Vendor.ActionItemDrag.Format", "ulvoran-actions"})},
        {{"ULVORAN-ACTION-custom"}, fixed_then({"ULVORAN-ACTION-custom"})},
        // The step format never counts, in any letter case.
        {{"ulvoran-action-steps", "Ulvoran-Action-Steps"}, kFixed},
        // A name offered twice, or one of the fixed names, is listed once.
        {{"x-ulvoran-action-1", "ulvoran-action-item", "x-ulvoran-action-1"},
         fixed_then({"x-ulvoran-action-1"})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(list_launcher_drop_formats(c.offered), c.listed);
    }
}

TEST(LauncherDropFormats, LooksAtTheFirst256OfferedFormatsOnly) {
    std::vector<std::string> offered;
    // The offers are numbered 0 to 299. The first 256 end at number 255, which must therefore be
    // the last name listed; the fixed names come on top of that cap.
    for (int i = 0; i < 300; ++i) {
        offered.push_back("x-ulvoran-action-" + std::to_string(i));
    }
    const std::vector<std::string> listed = list_launcher_drop_formats(offered);
    ASSERT_EQ(listed.size(), kFixed.size() + 256);
    EXPECT_EQ(listed.back(), "x-ulvoran-action-255");
}

// The reads follow the listing, fixed names first, and not the order of the offer. An offered
// format that gives no bytes leaves no entry, while one that is a byte over the limit leaves a
// failed read.
TEST(LauncherDropFormats, ReadsWhatIsOfferedAndRecordsFailedReads) {
    MemoryDropData data({{"Ulvoran.Common.ActionItem", "{\"Id\":\"b\"}"},
                         {"x-ulvoran-action-huge", std::string(kDropFormatByteLimit + 1, 'x')},
                         {"ulvoran-action-item-json", "{\"Id\":\"a\"}"},
                         {"ulvoran-action-item", std::nullopt}});
    std::size_t budget = kDropTransferBudget;
    const auto reads = read_launcher_drop_formats(data, budget);
    ASSERT_TRUE(reads) << reads.error();
    const std::vector<LauncherFormatRead> expected = {
        {"ulvoran-action-item-json", std::string("{\"Id\":\"a\"}")},
        {"Ulvoran.Common.ActionItem", std::string("{\"Id\":\"b\"}")},
        {"x-ulvoran-action-huge", std::unexpected(std::string(kDropFormatTooLargeText))},
    };
    EXPECT_EQ(*reads, expected);
    // The two action payloads are 10 bytes each, which makes the 20; the refused oversized format
    // is not charged to the budget.
    EXPECT_EQ(budget, kDropTransferBudget - 20);
}

// An oversized format alone is noted as a failed read and the others go on. Running over the
// shared budget instead fails the whole record, so the small valid action offered last is not
// returned. The three large payloads come to 90 MiB together.
TEST(LauncherDropFormats, AFormatOverTheBudgetEndsTheWholeDrop) {
    const std::string thirty(30u << 20, 'x');
    MemoryDropData data({{"text/plain", thirty},
                         {"text/html", thirty},
                         {"ulvoran-action-item", thirty},
                         {"x-ulvoran-action-more", "{\"Id\":\"x\"}"}});
    const auto record = read_native_drop_record(data);
    ASSERT_FALSE(record);
    EXPECT_EQ(record.error(), kDropBudgetExceededText);
}

TEST(LauncherActionResolution, TheFirstReadWithAnActionWins) {
    const ScriptedPayloads services;
    const std::vector<LauncherFormatRead> reads = {
        {"ulvoran-action-item-json", std::string("{\"Id\":\"first\"}")},
        {"Ulvoran.Common.ActionItem", std::string("broken")},
    };
    const auto action = resolve_launcher_action_drop(reads, services);
    ASSERT_TRUE(action) << action.error();
    EXPECT_EQ(*action, "{\"Id\":\"first\"}");
    // The later read is never parsed.
    EXPECT_EQ(services.parsed, std::vector<std::string>{"{\"Id\":\"first\"}"});
}

TEST(LauncherActionResolution, SaysWhyEveryReadFailed) {
    const ScriptedPayloads services;
    struct Case {
        std::vector<LauncherFormatRead> reads;
        std::string error;
    };
    // The error is a fixed opening followed by "name: reason" for each read in order, joined with
    // "; ". The scripted decoder accepts anything that starts with "{", so the refusals of the
    // control character in the id and of the oversized payload must come from the resolver itself.
    const std::vector<Case> cases = {
        {{{"Ulvoran.Common.ActionItem", std::string("broken")}},
         "No valid Ulvoran action drag format. Ulvoran.Common.ActionItem: Invalid Ulvoran "
         "action drag format."},
        {{{"ulvoran-action-item", std::unexpected(std::string("Drag format exceeds the "
                                                              "per-format byte limit."))},
          {"ulvoran-action-drag-item", std::string("fail:decoder down")},
          // An object without a usable id is no action.
          {"ulvoran-action-item-json", std::string("{\"Id\":\"bad\\u0007id\"}")},
          {"x-ulvoran-action", std::string(kDropFormatByteLimit + 1, '{')}},
         "No valid Ulvoran action drag format. ulvoran-action-item: Drag format exceeds the "
         "per-format byte limit.; ulvoran-action-drag-item: decoder down; "
         "ulvoran-action-item-json: Invalid Ulvoran action drag format.; x-ulvoran-action: " +
             std::string(kDropFormatSizeText)},
    };
    for (const Case& c : cases) {
        const auto action = resolve_launcher_action_drop(c.reads, services);
        ASSERT_FALSE(action);
        EXPECT_EQ(action.error(), c.error);
    }
}

// A failed transfer matters only when no later read yields an action; here its text is dropped.
TEST(LauncherActionResolution, AFailedReadMakesWayForALaterAction) {
    const ScriptedPayloads services;
    const std::vector<LauncherFormatRead> reads = {
        {"ulvoran-action-item-json", std::unexpected(std::string("transfer failed"))},
        {"Ulvoran.Common.ActionItem", std::string("{\"Id\":\"later\"}")},
    };
    const auto action = resolve_launcher_action_drop(reads, services);
    ASSERT_TRUE(action) << action.error();
    EXPECT_EQ(*action, "{\"Id\":\"later\"}");
    // No reads at all is a success without a value, so a drop that carries no launcher format is
    // not treated as an error.
    const auto none = resolve_launcher_action_drop({}, services);
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
}

TEST(LauncherActionResolution, WithoutThePayloadDecodersALauncherDropIsRefused) {
    const UnavailableCaptureServices services;
    const std::vector<LauncherFormatRead> reads = {
        {"ulvoran-action-item", std::string("{\"Id\":\"x\"}")}};
    // The missing decoder's error becomes the reason for this read. The result is a refusal and
    // not an empty success, which would look like a drop without launcher formats.
    const auto action = resolve_launcher_action_drop(reads, services);
    ASSERT_FALSE(action);
    EXPECT_TRUE(
        action.error().starts_with("No valid Ulvoran action drag format. ulvoran-action-item: "))
        << action.error();
    EXPECT_NE(action.error().find("not available"), std::string::npos) << action.error();
}

TEST(LauncherStepsDrop, DecodesTheStepText) {
    const ScriptedPayloads services;
    // Absent bytes are a success without a value, unlike the present but empty bytes below, which
    // are an error.
    const auto absent = decode_launcher_steps_drop(std::nullopt, services);
    ASSERT_TRUE(absent);
    EXPECT_FALSE(*absent);
    // The explicit length of 9 keeps the NUL after the 8 characters of text; a plain literal would
    // end before it and the cut would go untested.
    const auto steps = decode_launcher_steps_drop(std::string("step one\0", 9), services);
    ASSERT_TRUE(steps);
    EXPECT_EQ(*steps, "step one");
    // The first two inputs decode to empty text, and the third is one byte over the limit though
    // its text is otherwise acceptable.
    for (const std::string& bytes :
         {std::string(), std::string("\0\0", 2), std::string(kDropFormatByteLimit + 1, 's')}) {
        const auto invalid = decode_launcher_steps_drop(bytes, services);
        ASSERT_FALSE(invalid);
        EXPECT_EQ(invalid.error(), "Invalid Ulvoran steps drag format.");
    }
    // The decoder's own error comes through unchanged instead of the general "Invalid" text.
    const auto failed = decode_launcher_steps_drop(std::string("fail:no decoder"), services);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "no decoder");
}

}  // namespace
}  // namespace qm
