#include "ui/app/ui_composition.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/host/host_handle.h"
#include "core/host/host_services.h"
#include "ui/app/copy_toast/core_copy_toast_window_host.h"
#include "ui/app/core_lan_page_host.h"
#include "ui/app/editor_quit_writer.h"
#include "ui/app/favorites_quit_writers.h"
#include "ui/app/management_settings_forms.h"
#include "ui/app/settings_data_page_view.h"
#include "ui/app/settings_form_seams.h"
#include "ui/app/window_hosts/core_category_tabs_host.h"
#include "ui/app/window_hosts/core_editor_host.h"
#include "ui/app/window_hosts/core_favorite_panel_host.h"
#include "ui/app/window_hosts/core_favorites_host.h"
#include "ui/app/window_hosts/core_history_host.h"
#include "ui/app/window_hosts/core_management_host.h"
#include "ui/app/window_hosts/core_process_filter_host.h"
#include "ui/app/window_hosts/core_quick_paste_host.h"
#include "ui/app/window_hosts/core_settings_host.h"
#include "ui/app/window_hosts/core_super_menu_host.h"
#include "ui/app/window_hosts/core_super_menu_window_host.h"
#include "ui/app/window_hosts/core_text_prompt_host.h"
#include "ui/copy_toast/copy_toast_window.h"
#include "ui/favorites/embedded_favorites_page.h"
#include "ui/sequential_paste_preview/sequential_paste_preview_module.h"
#include "ui/history/drop_write_gate.h"
#include "ui/history/host_tick.h"
#include "ui/history/quit_gate.h"
#include "ui/history/window_extras.h"
#include "ui/management/lan/lan_action_worker.h"
#include "ui/management/management_window.h"
#include "ui/settings/settings_write_queue.h"
#include "ui/super_menu/super_menu_window.h"
#include "ui/text_prompt/question_box_window.h"

namespace qm {

InstalledTextPrompt::InstalledTextPrompt(std::shared_ptr<TextPromptSlot> slot,
                                         std::shared_ptr<const TextPrompt> prompt)
    : slot_(std::move(slot)), prompt_(std::move(prompt)) {
    slot_->install(prompt_);
}

InstalledTextPrompt::InstalledTextPrompt(InstalledTextPrompt&& other) noexcept
    : slot_(std::exchange(other.slot_, nullptr)), prompt_(std::exchange(other.prompt_, nullptr)) {}

InstalledTextPrompt& InstalledTextPrompt::operator=(InstalledTextPrompt&& other) noexcept {
    if (this != &other) {
        withdraw();
        slot_ = std::exchange(other.slot_, nullptr);
        prompt_ = std::exchange(other.prompt_, nullptr);
    }
    return *this;
}

InstalledTextPrompt::~InstalledTextPrompt() {
    withdraw();
}

void InstalledTextPrompt::withdraw() {
    if (slot_ && slot_->installed() == prompt_) {
        slot_->install(nullptr);
    }
    slot_.reset();
    prompt_.reset();
}

namespace {

// The LAN operation workers' flush for the quit gate: waits until every worker made so far has
// no job in flight; a failure still listed by any of them refuses the quit with its text.
LeaveReplyReceiver flush_lan_operations(uikit::App& app) {
    struct Pending {
        std::mutex mutex;
        std::size_t left = 0;
        std::optional<std::string> failure;
        LeaveReplySender reply;
    };
    const std::vector<LanActionWorker> workers = lan_action_workers();
    if (workers.empty())
        return answered_leave_reply(app, {});
    LeaveReply reply = make_leave_reply(app);
    auto pending = std::make_shared<Pending>();
    pending->left = workers.size();
    pending->reply = std::move(reply.sender);
    for (const LanActionWorker& worker : workers) {
        auto settled = [pending](std::optional<LanReply> idle) {
            std::lock_guard lock(pending->mutex);
            if (idle && !*idle && !pending->failure)
                pending->failure = idle->error();
            if (--pending->left != 0)
                return;
            if (pending->failure)
                pending->reply.send(std::unexpected(*pending->failure));
            else
                pending->reply.send({});
        };
        wait_lan_worker_idle(worker).when_settled(std::move(settled));
    }
    return std::move(reply.receiver);
}

// The quit's wait for the settings forms' writes: success once every settings write queue ran
// empty, else their failures; unanswered (interrupted) when a queue's wait went without one.
LeaveReplyReceiver flush_settings_writes(uikit::App& app) {
    return leave_reply_of(app, wait_for_all_settings_writes(app));
}

}  // namespace

void hand_services_to_history_window(const UiServices& services, ClipboardPreviewOptions& options) {
    options.favorites = services.favorites_view;
    options.category_editor = services.category_editor;
    options.process_filter_editor = services.process_filter_editor;
    options.modules = services.modules;
    options.host_operations = services.history_operations;
}

UiServices compose_ui_services(uikit::App& app, const HostCore* host, const DesignTokens& tokens,
                               std::shared_ptr<WindowStateStore> window_states) {
    auto modules = std::make_shared<WindowModules>();
    modules->add(history_window_module());
    std::shared_ptr<QuickPasteWindow> quick_paste;
    if (host != nullptr) {
        quick_paste = std::make_shared<QuickPasteWindow>(app, core_quick_paste_host(*host), tokens);
        modules->add(quick_paste_window_module(quick_paste));
        modules->add(super_menu_window_module(std::make_shared<SuperMenuOverlayWindow>(
            app, core_super_menu_window_host(*host), tokens,
            core_super_menu_host_operations(*host))));
        // The toast opens a card's item in the editor through the process's editor opener,
        // which a later module provides.
        std::weak_ptr<WindowModules> weak_modules = modules;
        modules->add(copy_toast_window_module(
            std::make_shared<CopyToastWindow>(app, host->services->copy_toast,
                                              make_core_copy_toast_window_host(*host), tokens),
            [weak_modules]() -> std::shared_ptr<ItemEditorOpener> {
                const auto all = weak_modules.lock();
                return all ? all->openers().get<ItemEditorOpener>() : nullptr;
            }));
    }
    std::shared_ptr<EditorWindows> editors;
    if (host != nullptr)
        editors = std::make_shared<EditorWindows>(app, core_editor_host(*host), window_states);
    std::shared_ptr<FavoritePanelWindow> favorite_panel;
    if (host != nullptr) {
        favorite_panel = std::make_shared<FavoritePanelWindow>(
            app, FavoritePanelOptions{.host = core_favorite_panel_host(*host),
                                      .tokens = tokens,
                                      .window_states = window_states,
                                      .settings_forms = live_panel_settings_forms(*host)});
        modules->add(favorite_panel_window_module(favorite_panel));
    }
    if (editors)
        modules->add(editor_windows_module(editors, tokens));

    UiServices services{
        .modules = modules,
        .window_requests = modules->requests(),
        .favorites_view =
            make_embedded_favorites_page(&register_favorites_page_quit_writer,
                                         host != nullptr ? core_favorites_host(*host) : nullptr),
        .quick_paste = std::move(quick_paste),
        .favorite_panel = std::move(favorite_panel),
        .editors = std::move(editors),
        .history_operations = host != nullptr ? core_history_host_operations(*host)
                                              : unavailable_history_host_operations(),
    };
    if (host != nullptr) {
        services.category_editor = live_category_editor_page(core_category_tabs_host(*host));
        services.category_saves = register_quit_writer(
            app, QuitWriterKind::CategorySaves, category_saves_quit_writer(category_save_state()));
        services.process_filter_editor = live_process_filter_editor_page(
            core_process_filter_host(*host), &process_preset_write_registry);
        services.editor_saves = register_quit_writer(app, QuitWriterKind::EditorSaves,
                                                     editor_saves_quit_writer(services.editors));
        services.settings = std::make_shared<SettingsWindowOpener>(
            app,
            SettingsWindowEnvironment{.host = core_settings_host(*host),
                                      .data_pages = management_settings_data_pages(*host),
                                      .window_states = window_states},
            tokens);
        modules->add(settings_window_module(services.settings));
        // The management window's LAN page calls the core's LAN operations.
        modules->add(management_window_module(std::make_shared<ManagementWindowOpener>(
            app, core_management_host(*host), tokens, live_management_settings_forms(*host),
            core_lan_page_host(*host))));
        // The sequential-paste preview over the history list reads its rows from the host.
        modules->add(sequential_paste_preview_window_module(core_sequential_paste_panel_host(*host)));
    }
    // The windows that add themselves (after the process's own).
    for (const WindowModuleFactory& make : registered_window_modules()) {
        modules->add(make(
            WindowModuleContext{.app = app, .tokens = tokens, .window_states = window_states}));
    }
    if (host != nullptr) {
        services.list_settings_forms = live_list_settings_forms(*host);
        services.settings_writes = register_quit_writer(
            app, QuitWriterKind::SettingsWrites,
            {.name = "settings writes", .flush = &flush_settings_writes, .set_exit_lock = {}});
        services.drop_writes = register_quit_writer(app, QuitWriterKind::DropWrites,
                                                    accepted_drop_writes_quit_writer());
        services.lan_operations = register_quit_writer(
            app, QuitWriterKind::LanOperations,
            {.name = "LAN operations", .flush = &flush_lan_operations, .set_exit_lock = {}});
        services.panel_settings_writes = register_quit_writer(
            app, QuitWriterKind::SettingsWrites,
            {.name = "favorite panel settings",
             .flush =
                 [panel =
                      std::weak_ptr<FavoritePanelWindow>(services.favorite_panel)](uikit::App& a) {
                     const std::shared_ptr<FavoritePanelWindow> shown = panel.lock();
                     if (!shown)
                         return answered_leave_reply(a, {});
                     return leave_reply_of(a, shown->settle_settings_for_exit());
                 },
             .set_exit_lock = {}});
        services.text_prompt = InstalledTextPrompt(
            host->services->text_prompt,
            std::make_shared<const UikitTextPrompt>(app.poster(), std::this_thread::get_id()));
        // The data location's confirmation asks through the UI's question box.
        if (auto* slot = dynamic_cast<MessageBoxesSlot*>(host->services->message_boxes.get()))
            slot->install(
                std::make_shared<UikitMessageBoxes>(app.poster(), std::this_thread::get_id()));
    }
    return services;
}

}  // namespace qm
