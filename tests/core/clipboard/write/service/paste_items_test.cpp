#include "core/clipboard/write/service/paste_items.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/clipboard/write/clipboard_paste.h"
#include "core/clipboard/write/service/clipboard_paste.h"
#include "core/host/host_core.h"
#include "core/model/tables/usage_records.h"
#include "platform/api/clipboard.h"
#include "tests/core/clipboard/write/write_test_helpers.h"
#include "tests/core/history/service/clip_item_test_host.h"

namespace qm {
namespace {

using platform::ClipboardEntry;
using test::file_drop_of;
using test::wide_nul;

constexpr platform::ProcessId kOtherProgram = 4242;
const InputTarget kEditor{0x500001, kOtherProgram};

// Input routing as a paste sees it: records what it was asked and sends a chord only while the
// paste's clipboard check holds, as the real one does.
class FakePasteInput final : public PasteInput {
public:
    std::optional<std::string> resolve_failure;
    bool focused = true;
    // Runs right before the chord: another program may copy here.
    std::function<void()> before_chord;

    mutable std::vector<std::optional<std::int64_t>> sources;
    mutable std::vector<InputTarget> activated;
    mutable std::vector<PasteChordRequest> chords;  // the chords sent

    Expected<void, std::string> activate_target(const HostCore&,
                                                const InputTarget& target) const override {
        activated.push_back(target);
        return {};
    }
    Expected<InputTarget, std::string> resolve_and_activate_target(
        const HostCore&, std::optional<std::int64_t> source) const override {
        sources.push_back(source);
        if (resolve_failure) {
            return std::unexpected(*resolve_failure);
        }
        return kEditor;
    }
    Expected<void, std::string> ensure_target_focused(const HostCore&,
                                                      const InputTarget&) const override {
        if (!focused) {
            return std::unexpected(std::string("目标窗口已不在前台。"));
        }
        return {};
    }
    Expected<void, std::string> send_paste_keystroke(
        const HostCore&, const PasteChordRequest& request) const override {
        if (before_chord) {
            before_chord();
        }
        if (request.clipboard_unchanged && !request.clipboard_unchanged()) {
            return std::unexpected(std::string("clipboard changed"));
        }
        chords.push_back(request);
        return {};
    }
};

class PasteItems : public ::testing::Test {
protected:
    PasteItems() {
        test::replace_service(host_, &HostServices::paste_input, input_);
        test::replace_service(host_, &HostServices::clipboard_paste,
                              std::make_shared<const HostClipboardPaste>());
        clipboard().copy_from(kOtherProgram, {{"CF_UNICODETEXT", wide_nul("before")}});
    }

    platform::SimClipboard& clipboard() { return fixture_.desktop.clipboard(); }

    ClipRecord text(std::string id, std::string body) {
        ClipRecord record = test::test_clip(std::move(id), ClipKind::TextClipItem);
        record.body_text = std::move(body);
        fixture_.insert(record);
        return record;
    }
    ClipRecord file(std::string id, const std::string& name) {
        const auto path = fixture_.folder / name;
        std::ofstream(path) << "content";
        ClipRecord record = test::test_clip(std::move(id), ClipKind::FileClipItem);
        record.file_paths = {path.string()};
        fixture_.insert(record);
        return record;
    }

    std::vector<ClipboardEntry> clipboard_content() {
        std::vector<ClipboardEntry> content;
        for (const std::string& format :
             clipboard().available_formats().value_or(std::vector<std::string>{})) {
            content.push_back({format, clipboard().read_format(format).value().value_or("")});
        }
        return content;
    }
    std::int32_t uses(std::string_view id) {
        const auto usage =
            select_usage_info(*fixture_.store->lock(), "clip_item_" + std::string(id));
        return usage ? usage->usage_count : 0;
    }
    ItemPasteRequest settings_request() {
        return paste_request_from_settings(host_.state->lock()->clip_config);
    }

    test::ClipItemTestHost fixture_;
    HostCore& host_ = fixture_.core;
    std::shared_ptr<FakePasteInput> input_ = std::make_shared<FakePasteInput>();
};

TEST_F(PasteItems, ThreeItemsGoOutAsOneWriteAndOneChordAndEachUseIsCounted) {
    {
        auto state = host_.state->lock();
        state->clip_config.use_shift_insert_to_paste_proc = "putty.exe";
        state->clip_config.default_paste_delay = 120;
    }
    const std::vector<ClipRecord> items = {text("a", "one"), file("f", "list.txt"),
                                           text("b", "two")};

    const auto pasted = paste_items_to_window(host_, items, Json::object(), settings_request());

    ASSERT_TRUE(pasted.has_value()) << pasted.error();
    EXPECT_EQ(clipboard_content(),
              (std::vector<ClipboardEntry>{{"CF_UNICODETEXT", wide_nul("one\ntwo")},
                                           {"CF_HDROP", file_drop_of({items[1].file_paths[0]})}}));
    ASSERT_EQ(input_->chords.size(), 1u);
    EXPECT_EQ(input_->chords[0].target, kEditor);
    EXPECT_EQ(input_->chords[0].shift_insert_processes, "putty.exe");
    EXPECT_EQ(input_->chords[0].delay_ms, 120u);
    // The chord was guarded by this write.
    EXPECT_TRUE(input_->chords[0].clipboard_unchanged);
    for (const char* id : {"a", "f", "b"}) {
        EXPECT_EQ(uses(id), 1) << id;
    }
}

TEST_F(PasteItems, NoChordWhenAnotherProgramCopiedAfterTheWrite) {
    const std::vector<ClipRecord> items = {text("a", "one")};
    input_->before_chord = [&] {
        clipboard().copy_from(kOtherProgram, {{"CF_UNICODETEXT", wide_nul("theirs")}});
    };

    const auto pasted = paste_items_to_window(host_, items, Json::object(), settings_request());

    ASSERT_FALSE(pasted.has_value());
    EXPECT_EQ(pasted.error(), "Operation failed.");
    EXPECT_TRUE(input_->chords.empty());
    EXPECT_EQ(uses("a"), 0);
    EXPECT_EQ(clipboard_content(),
              (std::vector<ClipboardEntry>{{"CF_UNICODETEXT", wide_nul("theirs")}}));
}

TEST_F(PasteItems, FailuresBeforeTheChordWriteNothingAndCountNothing) {
    const ClipRecord item = text("a", "one");
    // An image whose file is gone gives nothing to write.
    ClipRecord vanished = test::test_clip("e", ClipKind::ImageClipItem);
    vanished.image_path = (fixture_.folder / "gone.png").string();

    struct Case {
        const char* name;
        std::vector<ClipRecord> items;
        std::function<void(FakePasteInput&)> arrange;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"no items", {}, [](FakePasteInput&) {}, "Operation failed."},
        {"target not resolved",
         {item},
         [](FakePasteInput& input) { input.resolve_failure = "没有可粘贴的目标窗口。"; },
         "没有可粘贴的目标窗口。"},
        {"target lost the focus",
         {item},
         [](FakePasteInput& input) { input.focused = false; },
         "Operation failed."},
        {"nothing to write", {vanished, vanished}, [](FakePasteInput&) {}, "Operation failed."},
    };
    const std::uint32_t sequence = clipboard().sequence_number();
    for (const Case& c : cases) {
        FakePasteInput input;
        c.arrange(input);
        *input_ = std::move(input);
        const auto pasted =
            paste_items_to_window(host_, c.items, Json::object(), settings_request());
        ASSERT_FALSE(pasted.has_value()) << c.name;
        EXPECT_EQ(pasted.error(), c.error) << c.name;
        EXPECT_TRUE(input_->chords.empty()) << c.name;
    }
    EXPECT_EQ(clipboard().sequence_number(), sequence);
    EXPECT_EQ(uses("a"), 0);
}

TEST_F(PasteItems, AnExplicitTargetIsActivatedInsteadOfResolved) {
    ItemPasteRequest request = settings_request();
    request.target = InputTarget{0x700007, 99};

    ASSERT_TRUE(paste_items_to_window(host_, {text("a", "one")}, Json{{"sourceHandle", 5}}, request)
                    .has_value());
    EXPECT_TRUE(input_->sources.empty());
    EXPECT_EQ(input_->activated, std::vector<InputTarget>{*request.target});
    ASSERT_EQ(input_->chords.size(), 1u);
    EXPECT_EQ(input_->chords[0].target, *request.target);
}

TEST_F(PasteItems, TheRequestsSourceWindowChoosesTheTarget) {
    ASSERT_TRUE(paste_items_to_window(host_, {text("a", "one")},
                                      Json{{"sourceWindowHandle", "9"}, {"sourceHandle", "+123"}},
                                      settings_request())
                    .has_value());
    EXPECT_EQ(input_->sources, std::vector<std::optional<std::int64_t>>{123});
}

TEST(PasteSourceWindow, ReadsTheFirstReadableHandleMember) {
    struct Case {
        const char* params;
        std::optional<std::int64_t> source;
    };
    for (const Case& c : std::vector<Case>{
             {R"({})", std::nullopt},
             {R"("sourceHandle")", std::nullopt},
             {R"({"sourceHandle": 5, "sourceWindowHandle": 9})", 5},
             {R"({"sourceHandle": "+123"})", 123},
             {R"({"sourceHandle": "-77"})", -77},
             {R"({"sourceHandle": "12a", "sourceWindowHandle": "7"})", 7},
             {R"({"sourceHandle": "abc"})", 0},
             {R"({"sourceHandle": 0, "sourceWindowHandle": 8})", 0},
             {R"({"sourceHandle": "+-5"})", 0},
             {R"({"sourceHandle": " 5"})", 0},
             {R"({"sourceHandle": 1.5})", 0},
             {R"({"sourceHandle": null})", 0},
             {R"({"sourceHandle": "9223372036854775807"})", INT64_MAX},
             {R"({"sourceHandle": "9223372036854775808"})", 0},
             {R"({"sourceHandle": 18446744073709551615})", 0},
         }) {
        EXPECT_EQ(read_paste_source_window(Json::parse(c.params)), c.source) << c.params;
    }
}

TEST(PasteRequestFromSettings, RaisesShortDelaysAndCopiesTheSwitches) {
    struct Case {
        std::int32_t delay;
        std::uint32_t expected;
    };
    for (const Case& c : {Case{-5, 50}, Case{0, 50}, Case{49, 50}, Case{50, 50}, Case{300, 300}}) {
        ClipConfigDto config;
        config.default_paste_delay = c.delay;
        EXPECT_EQ(paste_request_from_settings(config).paste_delay_ms, c.expected) << c.delay;
    }
    ClipConfigDto config;
    config.plain_text_paste_by_default = true;
    config.paste_with_new_line = true;
    const ItemPasteRequest request = paste_request_from_settings(config);
    EXPECT_TRUE(request.options.plain_text);
    EXPECT_FALSE(request.options.standard_paste);
    EXPECT_TRUE(request.options.paste_with_new_line);
    EXPECT_FALSE(request.target);
    EXPECT_FALSE(request.write_guard);
}

TEST_F(PasteItems, PastingOneItemById) {
    text("a", "one");
    EXPECT_EQ(paste_clip_item_by_id(host_, Json{{"id", "a"}}), (Json{{"ok", true}}));
    EXPECT_EQ(clipboard_content(),
              (std::vector<ClipboardEntry>{{"CF_UNICODETEXT", wide_nul("one")}}));
    EXPECT_EQ(uses("a"), 1);

    for (const Json& params :
         {Json::object(), Json{{"id", ""}}, Json{{"itemId", "a"}}, Json("a")}) {
        EXPECT_EQ(paste_clip_item_by_id(host_, params).error(), "id is required.") << params.dump();
    }
    EXPECT_EQ(paste_clip_item_by_id(host_, Json{{"id", "missing"}}).error(), "Item not found.");
    EXPECT_EQ(input_->chords.size(), 1u);
}

// The caller's own guard is asked before anything is done, right before the clipboard is taken
// and before the chord: wherever it fails, what follows does not happen and its text is the
// result.
TEST_F(PasteItems, TheWriteThenPasteStopsWhereTheCallersGuardFails) {
    enum class Stage { Never, AtOnce, AfterThePayload, AfterTheWrite };
    struct Case {
        const char* name;
        Stage fails;
        bool written;
        bool chord;
    };
    const Case cases[] = {
        {"guard holds", Stage::Never, true, true},
        {"fails at once", Stage::AtOnce, false, false},
        {"fails once the payload is built", Stage::AfterThePayload, false, false},
        {"fails after the write", Stage::AfterTheWrite, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clipboard().copy_from(kOtherProgram, {{"CF_UNICODETEXT", wide_nul("before")}});
        input_->chords.clear();
        bool payload_built = false;
        const auto guard = [&]() -> Expected<void, std::string> {
            const bool written = clipboard().read_format("CF_UNICODETEXT").value() ==
                                 std::optional<std::string>(wide_nul("pasted"));
            if (c.fails == Stage::AtOnce || (c.fails == Stage::AfterThePayload && payload_built) ||
                (c.fails == Stage::AfterTheWrite && written)) {
                return std::unexpected(std::string("session ended"));
            }
            return {};
        };
        const auto pasted = host_.services->clipboard_paste->write_then_paste(
            host_, {.target = kEditor,
                    .payload =
                        [&](bool headless) {
                            payload_built = true;
                            return build_text_clipboard_payload("pasted", headless);
                        },
                    .write_guard = std::nullopt,
                    .shift_insert_processes = "",
                    .delay_ms = 0,
                    .guard = guard,
                    .sequential_generation = 7,
                    .chord_on_input_thread = true});

        EXPECT_EQ(pasted.has_value(), c.chord);
        if (!c.chord) {
            EXPECT_EQ(pasted.error(), "session ended");
        }
        EXPECT_EQ(clipboard().read_format("CF_UNICODETEXT").value(),
                  std::optional<std::string>(wide_nul(c.written ? "pasted" : "before")));
        ASSERT_EQ(input_->chords.size(), c.chord ? 1u : 0u);
        if (c.chord) {
            EXPECT_EQ(input_->chords[0].sequential_generation, std::optional<std::uint64_t>(7));
            // The chord is held to the number this write left.
            EXPECT_EQ(input_->chords[0].expected_clipboard_sequence,
                      std::optional<std::uint32_t>(clipboard().sequence_number()));
        }
    }
}

}  // namespace
}  // namespace qm
