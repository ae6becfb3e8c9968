// The category undo writer: the page undo hands the baseline of the category tabs to the
// category save worker as a replacement of the whole tab list, and a UI task waits for the
// worker's answer and records it in the form.
#include "ui/settings/settings_undo.h"

#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "ui/filters/failed_category_saves.h"
#include "ui/settings/settings_form_refresh.h"
#include "ui/settings/settings_write_queue.h"

namespace qm {
namespace {

using uikit::App;
using uikit::Context;

constexpr std::string_view kCategoryTabsKey = "FilterItems";

void record_category_undo_outcome(SettingsForm& form, std::uint64_t generation,
                                  const CategorySaveResult& result, Context<SettingsForm>& cx) {
    // A reload installed another document: the outcome belongs to the one before.
    if (form.generation != generation)
        return;
    form.category_undo_in_flight = false;
    if (result) {
        form.category_ticket = 0;
        form.category_undo_failure.reset();
        form.failed_keys.erase(std::string(kCategoryTabsKey));
        if (!outstanding_write_failure(form))
            form.status = FormStatus::empty();
    } else {
        form.category_undo_failure = result.error();
        form.failed_keys.insert(std::string(kCategoryTabsKey));
        form.status = FormStatus::save_failed(result.error());
    }
    tick_category_tab_editor(form, cx);
    cx.notify();
}

// Waits for the worker's answer to the replacement handed over for `generation` of the form and
// records it in the form while its window lives.
uikit::Task<void> run_category_undo_write(uikit::AnyWindowHandle window,
                                          uikit::WeakEntity<SettingsForm> form,
                                          std::uint64_t generation, CategorySaveCompletion answer,
                                          uikit::AsyncApp& cx) {
    std::optional<CategorySaveResult> received = co_await answer;
    const CategorySaveResult result =
        received ? std::move(*received)
                 : CategorySaveResult(std::unexpected(std::string(process_ui_text(
                       "分类撤销保存线程不可用。", "The category undo writer is unavailable."))));
    const auto strong = form.upgrade();
    if (!strong)
        co_return;
    (void)window.update(cx.app(), [&](uikit::Window&, App& app) {
        strong->update(app, [&](SettingsForm& f, Context<SettingsForm>& fcx) {
            record_category_undo_outcome(f, generation, result, fcx);
        });
    });
}

}  // namespace

std::optional<std::string> start_category_undo_replacement(SettingsForm& form, const Json& value,
                                                           uikit::AnyWindowHandle window,
                                                           Context<SettingsForm>& cx) {
    if (!value.is_string())
        return std::string("Category replacement must be text.");
    Expected<AcceptedCategorySave, std::string> accepted = submit_category_replacement(
        cx.app(), *form.category_saves, form.category_session_key, form.category_ticket != 0,
        form.category_ticket, form.host->category_tabs(), value.get_ref<const std::string&>());
    if (!accepted)
        return std::move(accepted.error());
    form.category_ticket = accepted->write_id;
    form.category_replace_pending = true;
    form.category_undo_in_flight = true;
    if (form.category_editor)
        form.category_editor->update(cx.app(),
                                     [](FilterTabsEditor& editor, Context<FilterTabsEditor>& ecx) {
                                         set_locked(editor, true, ecx);
                                         ecx.notify();
                                     });
    cx.app()
        .spawn([window, weak = cx.weak_entity(), generation = form.generation,
                answer = std::move(accepted->completion)](uikit::AsyncApp& acx) mutable {
            return run_category_undo_write(window, std::move(weak), generation, std::move(answer),
                                           acx);
        })
        .detach();
    cx.notify();
    return std::nullopt;
}

}  // namespace qm
