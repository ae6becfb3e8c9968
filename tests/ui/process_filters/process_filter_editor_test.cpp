#include "ui/process_filters/process_filter_editor.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/ui/process_filters/process_filter_test_support.h"
#include "ui/app/window_hosts/core_process_filter_host.h"

namespace qm {
namespace {

using EventKind = ProcessFilterEditorEvent::Kind;
using process_filter_test::EditorFixture;
using widgets::SearchInputEvent;

constexpr std::string_view kPresetConflict = "进程筛选预设已在另一窗口更新，请重新加载后再保存。";

const std::vector<ProcessPreset> kTwoPresets = {
    {"p1", "", {"code.exe", "foreground"}},
    {"p2", "Browsers", {"chrome"}},
};

class PresetEditor : public EditorFixture {
protected:
    std::vector<std::uint64_t> kept_ids() {
        std::vector<std::uint64_t> ids;
        for (const FailedProcessPresetWrite& failed : snapshot_process_preset_writes(*registry_))
            ids.push_back(failed.write_id);
        return ids;
    }
    std::string add_label() { return texts_in("pf-add"); }
    Expected<void, std::string> recover(std::uint64_t write_id) {
        auto result = update([&](ProcessFilterEditor& e, uikit::Context<ProcessFilterEditor>& cx) {
            return recover_process_preset_save_into_editor(e, write_id, cx);
        });
        draw();
        return result;
    }
    std::string name_text() { return editor().name_input->read(*app_).text(); }
    std::string rename_text() { return editor().rename_input->read(*app_).text(); }
};

TEST_F(PresetEditor, SaveAndEnableAppendsThePresetAndReportsSavedThenFinished) {
    open(kTwoPresets, "p2");
    wait_catalogue();
    EXPECT_EQ(add_label(), "Save and enable");
    // Nothing ticked: the button does nothing.
    click("pf-add");
    EXPECT_FALSE(editor().saving);
    EXPECT_TRUE(writer_.written().empty());

    click("pf-source.0");
    click("pf-source.2");
    EXPECT_EQ(editor().draft.selected_exe_names, (std::vector<std::string>{"code", "vim"}));
    type_name("  Work ");
    click("pf-add");
    wait_saved();

    ASSERT_EQ(event_kinds(), (std::vector<EventKind>{EventKind::Saved, EventKind::Finished}));
    const ProcessFilterEditorEvent& saved = events()[0];
    ASSERT_EQ(saved.presets.size(), 3u);
    const ProcessPreset& added = saved.presets[2];
    EXPECT_TRUE(added.id.starts_with("pf_")) << added.id;
    EXPECT_EQ(added.display_name, "Work");
    EXPECT_EQ(added.include_exe_names, (std::vector<std::string>{"code", "vim"}));
    EXPECT_EQ(saved.enabled_id, added.id);
    EXPECT_EQ(editor().presets, saved.presets);
    EXPECT_EQ(editor().enabled_id, added.id);
    EXPECT_EQ(writer_.written(), std::vector<std::vector<ProcessPreset>>{saved.presets});
    EXPECT_FALSE(editor().failed_write_id.has_value());
    EXPECT_FALSE(shown("pf-status"));
}

TEST_F(PresetEditor, TypingWhileTheSaveRunsSuppressesFinished) {
    open(kTwoPresets);
    wait_catalogue();
    writer_.hold();
    click("pf-foreground");
    EXPECT_TRUE(editor().draft.include_foreground);
    click("pf-add");
    ASSERT_TRUE(app_->foreground().run_until([&] { return writer_.waiting(); }));
    draw();
    EXPECT_EQ(add_label(), "Saving…");
    EXPECT_TRUE(is_process_filter_editor_busy(editor(), *app_));
    // Rename and delete are disabled while saving.
    click("pf-rename-0");
    click("pf-delete-1");
    EXPECT_FALSE(editor().rename_target_id.has_value());
    EXPECT_EQ(editor().presets, kTwoPresets);

    type_name("late name");
    writer_.release();
    wait_saved();
    EXPECT_EQ(event_kinds(), std::vector<EventKind>{EventKind::Saved});
    ASSERT_EQ(editor().presets.size(), 3u);
    EXPECT_EQ(editor().presets[2].include_exe_names, std::vector<std::string>{"foreground"});
    EXPECT_EQ(editor().draft.name, "late name");
}

TEST_F(PresetEditor, AFailedSaveKeepsTheListAndTheDraftAndOffersRetry) {
    open(kTwoPresets);
    wait_catalogue();
    writer_.answer(std::string(kPresetConflict));
    click("pf-source.1");
    type_name("Web");
    click("pf-add");
    wait_saved();

    EXPECT_TRUE(events().empty());
    EXPECT_EQ(editor().presets, kTwoPresets);
    EXPECT_EQ(editor().draft.name, "Web");
    EXPECT_EQ(editor().draft.selected_exe_names, std::vector<std::string>{"chrome"});
    EXPECT_EQ(texts_in("pf-status"), "Save failed: " + std::string(kPresetConflict));
    EXPECT_EQ(add_label(), "Retry save");
    EXPECT_EQ(kept_ids(), std::vector<std::uint64_t>{1});

    // The retry applies the current draft to the failed write's snapshot, with the same id; an
    // add retried with nothing typed since is finished.
    type_name("Web browsers");
    click("pf-add");
    wait_saved();
    EXPECT_EQ(event_kinds(), (std::vector<EventKind>{EventKind::Saved, EventKind::Finished}));
    ASSERT_EQ(writer_.written().size(), 2u);
    EXPECT_EQ(writer_.written()[0][2].id, writer_.written()[1][2].id);
    EXPECT_EQ(editor().presets[2].display_name, "Web browsers");
    EXPECT_TRUE(kept_ids().empty());
    EXPECT_EQ(add_label(), "Save and enable");
    EXPECT_FALSE(shown("pf-status"));
}

TEST_F(PresetEditor, ARetryThatFailsAgainReplacesTheKeptWrite) {
    open(kTwoPresets);
    wait_catalogue();
    writer_.answer(std::string("disk full"));
    writer_.answer(std::string("still full"));
    click("pf-source.0");
    click("pf-add");
    wait_saved();
    click("pf-add");
    wait_saved();
    EXPECT_EQ(kept_ids(), std::vector<std::uint64_t>{2});
    EXPECT_EQ(texts_in("pf-status"), "Save failed: still full");
    EXPECT_EQ(add_label(), "Retry save");
}

TEST_F(PresetEditor, AClosedEditorsFailedSaveIsRecoveredWithTheDraftAsLastTyped) {
    open(kTwoPresets);
    wait_catalogue();
    writer_.answer(std::string("disk full"));
    click("pf-source.0");
    type_name("First");
    click("pf-add");
    wait_saved();
    // Typed after the failure, then dismissed: the kept write has what was typed last.
    click("pf-source.2");
    type_name("Second");
    const uikit::Entity<ProcessFilterEditor> first = editor_entity();
    click("pf-cancel");
    EXPECT_EQ(event_kinds(), std::vector<EventKind>{EventKind::Dismissed});
    EXPECT_TRUE(first.read(*app_).closed);

    open(kTwoPresets);
    wait_catalogue();
    const std::optional<std::uint64_t> newest = newest_failed_process_preset_write(editor());
    ASSERT_EQ(newest, 1u);
    ASSERT_TRUE(recover(*newest).has_value());
    EXPECT_EQ(editor().draft.name, "Second");
    EXPECT_EQ(name_text(), "Second");
    EXPECT_EQ(editor().draft.selected_exe_names, (std::vector<std::string>{"code", "vim"}));
    EXPECT_EQ(texts_in("pf-status"), "Save failed: disk full");
    EXPECT_EQ(add_label(), "Retry save");

    // The closed editor refuses a recovery.
    auto refused =
        first.update(*app_, [&](ProcessFilterEditor& e, uikit::Context<ProcessFilterEditor>& cx) {
            return recover_process_preset_save_into_editor(e, 1, cx);
        });
    EXPECT_EQ(refused.error(), "The process filter editor has closed.");

    click("pf-add");
    wait_saved();
    EXPECT_EQ(event_kinds(), (std::vector<EventKind>{EventKind::Dismissed, EventKind::Saved,
                                                     EventKind::Finished}));
    EXPECT_EQ(editor().presets[2].display_name, "Second");
    EXPECT_EQ(editor().presets[2].include_exe_names, (std::vector<std::string>{"code", "vim"}));
    EXPECT_TRUE(kept_ids().empty());
}

TEST_F(PresetEditor, TheSecondEditorRetryingTheSameFailedWriteIsRefused) {
    open(kTwoPresets);
    wait_catalogue();
    writer_.answer(std::string("disk full"));
    click("pf-source.0");
    click("pf-add");
    wait_saved();
    const uikit::Entity<ProcessFilterEditor> first = editor_entity();

    open(kTwoPresets);
    wait_catalogue();
    ASSERT_TRUE(recover(1).has_value());
    const uikit::Entity<ProcessFilterEditor> second = editor_entity();

    writer_.hold();
    first.update(*app_, [](ProcessFilterEditor& e, uikit::Context<ProcessFilterEditor>& cx) {
        save_and_enable_process_preset(e, cx);
    });
    ASSERT_TRUE(app_->foreground().run_until([&] { return writer_.waiting(); }));
    second.update(*app_, [](ProcessFilterEditor& e, uikit::Context<ProcessFilterEditor>& cx) {
        save_and_enable_process_preset(e, cx);
    });
    EXPECT_EQ(second.read(*app_).error_text,
              "The failed process preset save is already being retried.");
    EXPECT_FALSE(second.read(*app_).saving);
    // A recovery of it is refused too while the retry runs.
    auto third =
        second.update(*app_, [](ProcessFilterEditor& e, uikit::Context<ProcessFilterEditor>& cx) {
            return recover_process_preset_save_into_editor(e, 1, cx);
        });
    EXPECT_EQ(third.error(), "The failed process preset save is already being retried.");
    writer_.release();
    ASSERT_TRUE(app_->foreground().run_until_idle());
    EXPECT_TRUE(kept_ids().empty());
    EXPECT_FALSE(first.read(*app_).failed_write_id.has_value());
}

TEST_F(PresetEditor, RenameShowsTheLabelAndSavesOnlyAChangedName) {
    open(kTwoPresets, "p1");
    wait_catalogue();
    click("pf-rename-0");
    EXPECT_EQ(editor().rename_target_id, "p1");
    EXPECT_EQ(rename_text(), "code · Foreground");
    EXPECT_TRUE(shown("pf-rename-input"));
    EXPECT_FALSE(shown("pf-rename-0"));
    EXPECT_TRUE(shown("pf-delete-0"));

    // The same text (its automatic label): the rename closes, nothing is written.
    key_in(*editor().rename_input, SearchInputEvent::Kind::Submit);
    EXPECT_FALSE(editor().rename_target_id.has_value());
    EXPECT_TRUE(writer_.written().empty());

    click("pf-rename-1");
    EXPECT_EQ(rename_text(), "Browsers");
    type_rename("  Web  ");
    key_in(*editor().rename_input, SearchInputEvent::Kind::Submit);
    wait_saved();
    EXPECT_EQ(event_kinds(), std::vector<EventKind>{EventKind::Saved});
    EXPECT_EQ(events()[0].enabled_id, "p1");
    EXPECT_EQ(editor().presets[1].display_name, "Web");
    EXPECT_FALSE(editor().rename_target_id.has_value());
    EXPECT_EQ(texts_in("pf-preset-label.1"), "Web");
}

TEST_F(PresetEditor, LosingTheFocusCommitsTheRename) {
    open(kTwoPresets);
    wait_catalogue();
    click("pf-rename-1");
    type_rename("Browsers 2");
    (void)window_->any().update(*app_, [&](uikit::Window& w, uikit::App& app) {
        w.focus(editor().name_input->read(app).focus_handle);
    });
    draw();
    wait_saved();
    EXPECT_EQ(event_kinds(), std::vector<EventKind>{EventKind::Saved});
    EXPECT_EQ(editor().presets[1].display_name, "Browsers 2");
}

TEST_F(PresetEditor, EscapeLeavesTheRenameFirstAndThenDismisses) {
    open(kTwoPresets);
    wait_catalogue();
    click("pf-rename-0");
    type_rename("half typed");
    key_in(*editor().name_input, SearchInputEvent::Kind::Escape);
    EXPECT_FALSE(editor().rename_target_id.has_value());
    EXPECT_EQ(rename_text(), "");
    EXPECT_FALSE(editor().closed);
    EXPECT_TRUE(events().empty());

    update([](ProcessFilterEditor& e, uikit::Context<ProcessFilterEditor>& cx) {
        escape_process_filter_editor(e, cx);
    });
    settle_ui();
    EXPECT_TRUE(editor().closed);
    EXPECT_EQ(event_kinds(), std::vector<EventKind>{EventKind::Dismissed});
    // Closed is final: another Escape, an icon or a click changes nothing.
    update([](ProcessFilterEditor& e, uikit::Context<ProcessFilterEditor>& cx) {
        escape_process_filter_editor(e, cx);
        set_process_filter_icon(e, "code", ProcessFilterIcon{}, cx);
        toggle_editor_source_process(e, "code", cx);
    });
    settle_ui();
    EXPECT_EQ(event_kinds(), std::vector<EventKind>{EventKind::Dismissed});
    EXPECT_TRUE(editor().icons.empty());
    EXPECT_TRUE(editor().draft.selected_exe_names.empty());
}

TEST_F(PresetEditor, DeletingMovesTheRowIdsAndDropsAVanishedEnabledPreset) {
    open(kTwoPresets, "p1");
    wait_catalogue();
    // Delete asks first; nothing is written before the answer.
    click("pf-delete-0");
    EXPECT_TRUE(shown("pf-delete-confirm"));
    EXPECT_TRUE(event_kinds().empty());
    click("pf-delete-confirm");
    wait_saved();
    ASSERT_EQ(event_kinds(), std::vector<EventKind>{EventKind::Saved});
    EXPECT_EQ(events()[0].presets, std::vector<ProcessPreset>{kTwoPresets[1]});
    EXPECT_EQ(events()[0].enabled_id, std::nullopt);
    EXPECT_TRUE(shown("pf-rename-0"));
    EXPECT_TRUE(shown("pf-delete-0"));
    EXPECT_FALSE(shown("pf-delete-1"));
    EXPECT_EQ(texts_in("pf-preset-label.0"), "Browsers");
}

TEST_F(PresetEditor, ADeleteThatFailedIsRetriedByDeletingTheSameRowAgain) {
    open(kTwoPresets, "p2");
    wait_catalogue();
    writer_.answer(std::string("refused"));
    click("pf-delete-0");
    click("pf-delete-confirm");
    wait_saved();
    EXPECT_EQ(editor().presets, kTwoPresets);
    EXPECT_EQ(editor().failed_write_id, 1u);
    // Deleting the other row while the delete of p1 is held: a different operation target.
    click("pf-delete-1");
    click("pf-delete-confirm");
    EXPECT_EQ(editor().error_text,
              "A different process preset operation cannot replace this failed save.");
    click("pf-delete-0");
    wait_saved();
    EXPECT_EQ(editor().presets, std::vector<ProcessPreset>{kTwoPresets[1]});
    EXPECT_EQ(editor().enabled_id, "p2");
    EXPECT_TRUE(kept_ids().empty());
}

TEST_F(PresetEditor, ACompositionDisablesTheAddButtonAndRefusesARecovery) {
    open(kTwoPresets);
    wait_catalogue();
    writer_.answer(std::string("disk full"));
    click("pf-source.0");
    click("pf-add");
    wait_saved();
    const std::uint64_t failed = *editor().failed_write_id;

    open(kTwoPresets);
    wait_catalogue();
    click("pf-source.0");
    compose(*editor().name_input, true);
    EXPECT_TRUE(is_process_filter_editor_busy(editor(), *app_));
    click("pf-add");
    EXPECT_FALSE(editor().saving);
    EXPECT_EQ(recover(failed).error(), "Saving or IME composition is still active.");
    compose(*editor().name_input, false);
    compose(*editor().rename_input, true);
    click("pf-add");
    EXPECT_FALSE(editor().saving);
    compose(*editor().rename_input, false);
    EXPECT_FALSE(is_process_filter_editor_busy(editor(), *app_));
    ASSERT_TRUE(recover(failed).has_value());
}

TEST_F(PresetEditor, AFailedRenameOfAPresetNoLongerListedCanStillBeEdited) {
    open(kTwoPresets);
    wait_catalogue();
    writer_.answer(std::string("refused"));
    click("pf-rename-1");
    type_rename("Web");
    key_in(*editor().rename_input, SearchInputEvent::Kind::Submit);
    wait_saved();
    const std::uint64_t failed = *editor().failed_write_id;
    click("pf-cancel");

    // Another window deleted p2 meanwhile: the new editor's list has no row for the target.
    open({kTwoPresets[0]});
    wait_catalogue();
    ASSERT_TRUE(recover(failed).has_value());
    EXPECT_EQ(editor().rename_target_id, "p2");
    EXPECT_EQ(rename_text(), "Web");
    EXPECT_TRUE(shown("pf-rename-input"));
    EXPECT_FALSE(shown("pf-preset.1"));
}

TEST_F(PresetEditor, PlaceholdersFollowTheUiLanguageAtTheNextDraw) {
    open(kTwoPresets);
    EXPECT_EQ(editor().name_input->read(*app_).placeholder, "Name (optional)");
    EXPECT_EQ(editor().rename_input->read(*app_).placeholder, "Filter name");
    set_process_resolved_ui_language(UiLanguageCode::Chinese);
    draw();
    EXPECT_EQ(editor().name_input->read(*app_).placeholder, "名称（可选）");
    EXPECT_EQ(editor().rename_input->read(*app_).placeholder, "筛选名称");
}

// A catalogue that answers when the test lets it.
struct HeldCatalogue {
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    void release() {
        {
            const std::scoped_lock lock(mutex);
            released = true;
        }
        changed.notify_all();
    }
};

TEST_F(PresetEditor, ACatalogueThatArrivesAfterTheDismissalIsIgnored) {
    auto held = std::make_shared<HeldCatalogue>();
    loader_ = [held]() -> Expected<std::vector<process_filters::SourceProcess>, std::string> {
        std::unique_lock lock(held->mutex);
        held->changed.wait(lock, [&] { return held->released; });
        return std::vector<process_filters::SourceProcess>{{"late", "", 1}};
    };
    open(kTwoPresets);
    EXPECT_TRUE(editor().loading);
    EXPECT_EQ(texts_in("pf-catalog"), "Loading…");
    click("pf-cancel");
    held->release();
    ASSERT_TRUE(app_->foreground().run_until_idle());
    EXPECT_TRUE(editor().catalogue.empty());
    EXPECT_FALSE(editor().loading);
}

TEST_F(PresetEditor, AFailedCatalogueLeavesTheRestOfThePanelUsable) {
    catalogue_ = std::unexpected(std::string("the history cannot be read"));
    open(kTwoPresets);
    wait_catalogue();
    EXPECT_EQ(texts_in("pf-catalog-error"), "Failed to load processes: the history cannot be read");
    EXPECT_FALSE(shown("pf-catalog-empty"));
    click("pf-foreground");
    click("pf-add");
    wait_saved();
    EXPECT_EQ(event_kinds(), (std::vector<EventKind>{EventKind::Saved, EventKind::Finished}));
    EXPECT_EQ(editor().presets.back().include_exe_names, std::vector<std::string>{"foreground"});
}

TEST_F(PresetEditor, AWriterThatIsMissingFailsTheSaveInsteadOfPassingIt) {
    writer_fn_ = ProcessPresetWriter();
    ProcessFilterEditorOptions options;
    options.host = core_process_filter_host(host_);
    options.tokens = tokens_;
    options.registry = registry_;
    options.load_catalogue = [] { return std::vector<process_filters::SourceProcess>{}; };
    app_.emplace();
    auto made = new_process_filter_editor(std::move(options), *app_);
    made.update(*app_, [](ProcessFilterEditor& e, uikit::Context<ProcessFilterEditor>& cx) {
        toggle_editor_foreground(e, cx);
        save_and_enable_process_preset(e, cx);
    });
    ASSERT_TRUE(app_->foreground().run_until([&] { return !made.read(*app_).saving; }));
    EXPECT_EQ(made.read(*app_).error_text,
              "The process preset writer is not available in this process.");
    EXPECT_TRUE(made.read(*app_).presets.empty());
}

TEST_F(PresetEditor, AnOutcomeIsAppliedOnlyToTheEditorWatchingThatWrite) {
    open(kTwoPresets, "gone");
    wait_catalogue();
    // An enabled id the list does not hold is not kept.
    EXPECT_EQ(editor().enabled_id, std::nullopt);
    writer_.hold();
    click("pf-foreground");
    click("pf-add");
    ASSERT_TRUE(app_->foreground().run_until([&] { return writer_.waiting(); }));
    const std::uint64_t watched = editor().receipt->write_id;

    // An outcome of another write, or of an earlier generation, changes nothing.
    const std::vector<ProcessPreset> other = {{"x", "Other", {"x"}}};
    for (const ProcessPresetReceiptCapture& stale :
         {ProcessPresetReceiptCapture{
              .generation = editor().generation, .write_id = watched + 1, .snapshot = other},
          ProcessPresetReceiptCapture{
              .generation = editor().generation + 1, .write_id = watched, .snapshot = other}}) {
        update([&](ProcessFilterEditor& e, uikit::Context<ProcessFilterEditor>& cx) {
            apply_process_preset_receipt(
                e, stale, ProcessPresetWriteState{ProcessPresetWriteState::Kind::Succeeded, {}},
                cx);
        });
        EXPECT_TRUE(editor().saving);
        EXPECT_EQ(editor().presets, kTwoPresets);
    }
    settle_ui();
    EXPECT_TRUE(events().empty());
    writer_.release();
    wait_saved();
    EXPECT_EQ(event_kinds(), (std::vector<EventKind>{EventKind::Saved, EventKind::Finished}));
}

TEST_F(PresetEditor, KeepsTheIconsItIsGivenForTheCatalogueRows) {
    open(kTwoPresets);
    wait_catalogue();
    const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16">)"
                            R"(<rect width="16" height="16" fill="#E03030"/></svg>)";
    auto image = std::make_shared<const uikit::Image>(
        std::vector<std::uint8_t>(svg.begin(), svg.end()), uikit::ImageFormat::Svg);
    update([&](ProcessFilterEditor& e, uikit::Context<ProcessFilterEditor>& cx) {
        set_process_filter_icon(e, "code", ProcessFilterIcon{image, false}, cx);
    });
    const float before = element("pf-source.0")->bounds.size.height;
    draw();
    ASSERT_EQ(editor().icons.count("code"), 1u);
    EXPECT_EQ(editor().icons.at("code").image, image);
    EXPECT_EQ(element("pf-source.0")->bounds.size.height, before);
    EXPECT_EQ(texts_in("pf-source.0"), "code\n2026-12-30 · 12");
    save_picture("icon-light-en");
}

}  // namespace
}  // namespace qm
