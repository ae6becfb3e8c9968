#include "core/config/service/settings_form_service.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <spdlog/spdlog.h>

#include "core/config/config_batch_writer.h"
#include "core/config/config_json.h"
#include "core/config/config_writers.h"
#include "core/config/data_location_change.h"
#include "core/config/data_move.h"
#include "core/config/files/clip_filter_config_file.h"
#include "core/config/files/global_config_set.h"
#include "core/config/files/quick_paste_config_file.h"
#include "core/config/files/startup_hotkeys.h"
#include "core/config/forms/setting_checks.h"
#include "core/config/forms/setting_ranges.h"
#include "core/config/forms/settings_form_merges.h"
#include "core/config/forms/settings_form_schema.h"
#include "core/config/forms/settings_form_sections.h"
#include "core/config/forms/settings_form_values.h"
#include "core/config/forms/settings_form_write_back.h"
#include "core/config/records/quick_paste_config.h"
#include "core/config/service/background_image_setting.h"
#include "core/config/service/clip_config_service.h"
#include "core/config/service/settings_write_support.h"
#include "core/config/ui_language/process_ui_language.h"
#include "core/host/host_core.h"
#include "core/host/process_mode.h"
#include "core/host/service/restart.h"
#include "core/host/service/ui_language_service.h"
#include "core/input/hotkeys/hotkey_bindings.h"
#include "core/input/hotkeys/hotkey_text.h"
#include "core/input/service/hotkey_application.h"
#include "core/launcher/launcher_action_lookup.h"
#include "core/search/filters/clip_filter_defaults.h"
#include "core/search/filters/type_filter.h"
#include "core/shell/service/file_menu_directories.h"
#include "core/store/store_snapshot.h"
#include "core/util/expected.h"
#include "core/util/json_params.h"
#include "core/util/numeric.h"
#include "core/util/path.h"
#include "core/util/text.h"

namespace qm {
namespace {

// What a handler leaves for the steps after it.
struct HandlerOutcome {
    // Set by "trigger" and "quickPaste": the hotkey settings whose text changed.
    std::optional<std::vector<std::string>> changed_hotkeys;
    // Set by "dataLocation".
    std::optional<DataLocationUpdate> data_location;
    // Set when the change asks for a restart: the flag restart_host_process takes.
    std::optional<bool> restart;
    // Set when the history limit changed: the clips the lowered limit removed.
    std::optional<std::int64_t> removed_items;
};

using HandlerResult = Expected<HandlerOutcome, OperationError>;

// A handler's failure that is the program's or its files' (a write that did not happen).
std::unexpected<OperationError> fault(std::string message) {
    return std::unexpected(OperationError::failed(std::move(message)));
}

// A handler's refusal of what the update asks: a value the setting does not take.
std::unexpected<OperationError> refused(std::string message) {
    return std::unexpected(OperationError::invalid_params(std::move(message)));
}

// The surface request that makes the windows re-read the panel settings.
constexpr std::uint8_t kPanelRefreshRequest = 21;

std::filesystem::path config_path(const HostCore& core, std::string_view name) {
    return core.layout->configs / name;
}

const Json& null_json() {
    static const Json kNull;
    return kNull;
}

FormLanguage current_form_language(const HostCore& core) {
    return host_ui_language_is_chinese(core) ? FormLanguage::Chinese : FormLanguage::English;
}

void log_warning(const HostCore& core, std::string_view message) {
    if (core.log) {
        core.log->warn("{}", message);
    }
}

// --- "clip" ---

// Whether a value is a category list: an array of category objects (an empty one included).
bool is_category_list(const Json& value) {
    if (!value.is_array()) {
        return false;
    }
    for (const Json& element : value) {
        if (!element.is_object()) {
            return false;
        }
    }
    return true;
}

// A member of a submitted tab under its camelCase key, else its PascalCase one (the spellings
// parse_clip_filter_items reads).
const Json* category_member(const Json& tab, const char* camel, const char* pascal) {
    const Json* found = json_member(tab, camel);
    return found != nullptr ? found : json_member(tab, pascal);
}

// An integer member of a submitted tab as the category reader takes it: a JSON integer by its low
// 32 bits, or a text spelling a decimal integer within 32 bits; 0 for anything else.
std::int32_t category_integer(const Json& tab, const char* camel, const char* pascal) {
    const Json* mask = category_member(tab, camel, pascal);
    if (mask == nullptr) {
        return 0;
    }
    if (mask->is_number_integer()) {
        const auto number = integer_in_range<std::int64_t>(*mask);
        return number ? static_cast<std::int32_t>(*number) : 0;
    }
    if (mask->is_string()) {
        const auto number = parse_decimal<std::int64_t>(mask->get_ref<const std::string&>());
        return number && std::in_range<std::int32_t>(*number) ? static_cast<std::int32_t>(*number)
                                                              : 0;
    }
    return 0;
}

// Whether a submitted tab is the pinned tab, which the pinned-items switch shows and the list
// never keeps.
bool is_pinned_category(const Json& tab) {
    const Json* type = category_member(tab, "type", "Type");
    return category_integer(tab, "starType", "StarType") != 0 ||
           (type != nullptr && type->is_string() &&
            equals_ascii_ci(trim_unicode(type->get_ref<const std::string&>()), "star"));
}

// Whether a submitted tab names what it shows: a known type name, or a type mask other than 0.
// A tab naming neither would be stored as an "all" tab the user never asked for.
bool names_content_type(const Json& tab) {
    const Json* type = category_member(tab, "type", "Type");
    if (type != nullptr && type->is_string() &&
        is_known_filter_type(type->get_ref<const std::string&>())) {
        return true;
    }
    return category_integer(tab, "itemType", "ItemType") != 0;
}

// Why a category list cannot stand for the user's tabs: a tab that names no content type, or no
// tab left besides the pinned one (the default list would silently take the user's place).
std::optional<std::string> category_list_refusal(const Json& list, FormLanguage language) {
    const bool english = language == FormLanguage::English;
    std::size_t usable = 0;
    std::size_t position = 0;
    for (const Json& tab : list) {
        ++position;
        if (is_pinned_category(tab)) {
            continue;
        }
        if (!names_content_type(tab)) {
            const std::string n = std::to_string(position);
            return english ? "Category tab " + n +
                                 " names no content type; the categories were not changed."
                           : "第 " + n + " 个分类标签没有可用的内容类型，分类未更改。";
        }
        ++usable;
    }
    if (usable == 0) {
        return std::string(english ? "Category tabs need at least one tab; the categories were not "
                                     "changed."
                                   : "分类标签至少需要一个分类，分类未更改。");
    }
    return std::nullopt;
}

// The category list a "FilterItems" value stands for: an array of categories, or the category
// editor's text holding one; none when the member is absent. Any other value, and a list
// category_list_refusal refuses, is refused, so that it never stands in for the user's list.
Expected<std::optional<std::vector<ClipFilterItemDto>>, std::string> submitted_filter_items(
    const Json& values, FormLanguage language) {
    const Json* value = json_member(values, "FilterItems");
    if (value == nullptr) {
        return std::nullopt;
    }
    std::optional<Json> list;
    if (is_category_list(*value)) {
        list = *value;
    } else if (value->is_string()) {
        Result<Json> parsed =
            parse_json(trim_unicode(value->get_ref<const std::string&>()), DuplicateKeys::KeepLast);
        if (parsed && is_category_list(*parsed)) {
            list = std::move(*parsed);
        }
    }
    if (!list) {
        return std::unexpected(std::string(
            language == FormLanguage::English
                ? "Category tabs must be a list of categories; the categories were not changed."
                : "分类标签必须是分类列表，分类未更改。"));
    }
    if (auto refusal = category_list_refusal(*list, language)) {
        return std::unexpected(std::move(*refusal));
    }
    return parse_clip_filter_items(*list);
}

HandlerResult update_clip(const HostCore& core, const Json& values) {
    std::vector<ConfigFileWrite> batch;
    auto submitted = submitted_filter_items(values, current_form_language(core));
    if (!submitted) {
        return refused(std::move(submitted.error()));
    }
    auto items = std::move(*submitted);
    if (items) {
        Json list = Json::array();
        for (const ClipFilterItemDto& item : *items) {
            auto item_value = clip_filter_item_value(item);
            if (!item_value) {
                return fault(std::move(item_value.error()));
            }
            list.push_back(std::move(*item_value));
        }
        Json file = Json::object();
        file["FilterItems"] = std::move(list);
        file[std::string(kLinkCategoryMarkerKey)] = true;
        batch.push_back(
            ConfigFileWrite{config_path(core, "ClipFilterConfig.json"), std::move(file)});
    }
    std::function<void(HostState&)> replace_items;
    if (items) {
        replace_items = [&items](HostState& state) { state.clip_filter_items = std::move(*items); };
    }
    HandlerOutcome outcome;
    if (auto applied = apply_clip_config_update_with(core, values, true, batch, replace_items,
                                                     &outcome.removed_items);
        !applied) {
        return fault(std::move(applied.error()));
    }
    return outcome;
}

// --- "trigger" and "quickPaste" ---

// A shortcut text of the update that is neither blank (no shortcut) nor one the parser reads is
// refused: it must not clear the shortcut it was meant to replace.
std::optional<std::string> unreadable_hotkey(const Json& values, FormLanguage language) {
    if (!values.is_object()) {
        return std::nullopt;
    }
    for (const char* key : {"HotkeyQuickPaste", "HotkeyClipToggle", "HotkeyShowClipboard",
                            "HotkeyFavorToggle", "HotkeySuperMenu"}) {
        const Json* value = json_member(values, key);
        if (value == nullptr || !value->is_string()) {
            continue;
        }
        const std::string& text = value->get_ref<const std::string&>();
        if (trim_unicode(text).empty() || !canonical_hotkey_text(text).empty()) {
            continue;
        }
        return language == FormLanguage::English
                   ? "\"" + text + "\" is not a valid shortcut; the shortcut was not changed."
                   : "“" + text + "”不是有效的快捷键，快捷键未更改。";
    }
    return std::nullopt;
}

HandlerResult update_hotkeys(const HostCore& core, const Json& values, std::string_view id) {
    if (auto refusal = unreadable_hotkey(values, current_form_language(core))) {
        return refused(std::move(*refusal));
    }
    QuickPasteConfig quick_paste;
    GlobalHotkeys hotkeys;
    bool old_win_v = false;
    const std::filesystem::path& configs = core.layout->configs;
    {
        auto state = core.state->lock();
        quick_paste = state->quick_paste_config;
        hotkeys = state->global_hotkeys;
        old_win_v = state->clip_config.use_win_v_shortcut;
    }
    const GlobalHotkeys old_hotkeys = hotkeys;
    merge_quick_paste_values(quick_paste, values);
    merge_hotkey_values(hotkeys, values, canonical_hotkey_text);

    std::vector<ConfigFileWrite> batch;
    Json quick_paste_value = write_quick_paste_config(quick_paste);
    if (auto checked = check_json_texts(quick_paste_value); !checked) {
        return fault(std::move(checked.error()));
    }
    const std::vector<std::string> fields_set = config_object_keys(values);
    batch.push_back(ConfigFileWrite{configs / "QuickPasteConfig.json", std::move(quick_paste_value),
                                    fields_set});
    auto hotkeys_value = global_hotkeys_json_object(hotkeys);
    if (!hotkeys_value) {
        return fault(std::move(hotkeys_value.error()));
    }
    batch.push_back(ConfigFileWrite{configs / "GlobalHotkeys.json", *hotkeys_value, fields_set});

    // GlobalConfig.json carries the hotkeys too when it exists (in any letter case of its
    // name); the batch writer merges these four members into it and keeps every other one.
    const auto global_file = locate_config_file(configs / "GlobalConfig.json");
    if (!global_file) {
        return fault(global_file.error());
    }
    std::error_code exists_error;
    if (std::filesystem::exists(*global_file, exists_error)) {
        batch.push_back(ConfigFileWrite{configs / "GlobalConfig.json",
                                        global_config_hotkey_members(hotkeys), fields_set});
    }

    // Files that held an outside edit are read again before the records go live.
    auto reread = [&core, &configs, &quick_paste, &hotkeys](const ConfigBatchWritten& written) {
        if (written.edited_outside(configs / "QuickPasteConfig.json")) {
            take_reread_record(core, quick_paste, load_quick_paste_config_file(configs));
        }
        if (written.edited_outside(configs / "GlobalHotkeys.json") ||
            written.edited_outside(configs / "GlobalConfig.json")) {
            take_reread_record(core, hotkeys, load_startup_hotkeys(configs));
        }
    };
    // The records are replaced together, in one lock hold with the clip record for "trigger".
    auto replace = [&quick_paste, &hotkeys](HostState& state) {
        state.quick_paste_side_button = parse_mouse_side_button(quick_paste.mouse_wheel_trigger);
        state.quick_paste_config = quick_paste;
        state.global_hotkeys = hotkeys;
    };
    std::optional<std::int64_t> removed_items;
    if (id == "trigger") {
        if (auto applied = apply_clip_config_update_with(core, values, true, batch, replace,
                                                         &removed_items, reread);
            !applied) {
            return fault(std::move(applied.error()));
        }
    } else {
        auto written = save_settings_batch(batch);
        if (!written) {
            return fault(std::move(written.error()));
        }
        reread(*written);
        replace(*core.state->lock());
    }

    apply_global_hotkeys(core);
    const bool new_win_v = core.state->lock()->clip_config.use_win_v_shortcut;
    HandlerOutcome outcome;
    outcome.changed_hotkeys =
        hotkey_settings_changed(old_hotkeys, hotkeys, old_win_v, new_win_v, id);
    outcome.removed_items = removed_items;
    return outcome;
}

// --- "global" and "homeGlobal" ---

HandlerResult update_global(const HostCore& core, const Json& values) {
    GlobalAppConfig app;
    ClipConfigDto clip;
    const std::filesystem::path& configs = core.layout->configs;
    {
        auto state = core.state->lock();
        app = state->global_config.app;
        clip = state->clip_config;
    }
    const bool old_admin = app.run_as_administrator;
    const bool old_launch = app.launch_at_startup;
    write_global_config_fields(app, values);
    // A change the process would not carry out is refused rather than stored as if it acted.
    const LifecycleSupport support = core.services->lifecycle->support();
    if (app.launch_at_startup != old_launch && !support.startup_registration) {
        return std::unexpected(OperationError::not_supported(
            process_ui_string("此版本不能在登录时启动 Quillmarsh，开机自启未更改。",
                              "This version cannot start Quillmarsh at sign-in; the setting "
                              "stays as it is.")));
    }
    if (app.run_as_administrator != old_admin && !support.administrator_mode) {
        // The lifecycle's own reason is the English one; the Chinese UI words it itself.
        return std::unexpected(OperationError::not_supported(
            support.administrator_mode_refusal.empty() || process_ui_is_chinese()
                ? process_ui_string("此版本不能以管理员身份运行，以管理员身份运行未更改。",
                                    "This version cannot run with administrator rights; the "
                                    "setting stays as it is.")
                : std::string(support.administrator_mode_refusal)));
    }
    copy_global_appearance_to_clip_config(clip, app);

    Json app_value = global_app_config_to_json(app);
    if (auto checked = check_json_texts(app_value); !checked) {
        return fault(std::move(checked.error()));
    }
    auto clip_value = clip_config_file_value(clip);
    if (!clip_value) {
        return fault(std::move(clip_value.error()));
    }
    const std::vector<ConfigFileWrite> batch = {
        {configs / "GlobalConfig.json", std::move(app_value), config_object_keys(values)},
        {configs / "ClipConfig.json", std::move(*clip_value), config_object_keys(values)},
    };
    auto written = save_settings_batch(batch);
    if (!written) {
        return fault(std::move(written.error()));
    }
    reread_clip_files(core, *written, clip, &app);

    std::uint64_t owner = 0;
    {
        auto state = core.state->lock();
        owner = state->management_window;
        clip.clip_monitor_on = state->clip_config.clip_monitor_on;
        Json changed = serialize_clip_config_dto(clip);
        state->clip_config = clip;
        state->global_config.app = app;
        queue_host_event(*state, "clipConfigChanged", std::move(changed));
    }

    const ProcessLifecycle& lifecycle = *core.services->lifecycle;
    if (support.startup_registration) {
        lifecycle.sync_startup_registration(core, app.launch_at_startup);
    }

    HandlerOutcome outcome;
    if (app.run_as_administrator != old_admin) {
        const Expected<int, std::string> answer =
            lifecycle.apply_run_as_admin_change(old_admin, app.run_as_administrator, owner);
        if (!answer) {
            log_warning(core, answer.error());
        } else if (*answer != 2) {
            outcome.restart = (*answer & 1) != 0;
        }
    }
    return outcome;
}

// --- "user", "panel", "menu_global" ---

HandlerResult update_user(const HostCore& core, const Json& values) {
    UserSettings user;
    const std::filesystem::path& configs = core.layout->configs;
    {
        auto state = core.state->lock();
        user = state->global_config.user;
    }
    write_reopen_history_fields(user, values);
    const std::vector<ConfigFileWrite> batch = {
        {configs / "UserConfig.json", user_settings_to_json(user), config_object_keys(values)},
    };
    auto written = save_settings_batch(batch);
    if (!written) {
        return fault(std::move(written.error()));
    }
    if (written->edited_outside(batch.front().path)) {
        take_reread_record(core, user, load_user_config(configs));
    }
    auto state = core.state->lock();
    state->global_config.user = user;
    store_reopen_history(state->reopen_history, user);
    return HandlerOutcome{};
}

// One record of the global configuration set that a form edits: a copy taken under the lock
// gets the form's values, is checked and saved as its own file, read again by `load` when the
// file held an outside edit, and only then made live; `then` runs in the same lock hold.
template <typename Record>
HandlerResult update_global_record(
    const HostCore& core, const Json& values, Record GlobalConfigSet::*member,
    std::string_view file_name, void (*merge)(Record&, const Json&), Json (*to_json)(const Record&),
    Expected<Record, std::string> (*load)(const std::filesystem::path&),
    void (*then)(const HostCore&, HostState&) = nullptr) {
    Record record;
    const std::filesystem::path& configs = core.layout->configs;
    {
        auto state = core.state->lock();
        record = state->global_config.*member;
    }
    merge(record, values);
    const std::vector<ConfigFileWrite> batch = {
        {configs / file_name, to_json(record), config_object_keys(values)}};
    auto written = save_settings_batch(batch);
    if (!written) {
        return fault(std::move(written.error()));
    }
    if (written->edited_outside(batch.front().path)) {
        take_reread_record(core, record, load(configs));
    }
    auto state = core.state->lock();
    state->global_config.*member = std::move(record);
    if (then != nullptr) {
        then(core, *state);
    }
    return HandlerOutcome{};
}

// The windows re-read the panel settings on this request.
void request_panel_refresh(const HostCore& core, HostState& state) {
    const auto queued = core.services->surfaces->push_surface_request(
        state, {.kind = kPanelRefreshRequest, .name = "The panel settings refresh"});
    if (!queued) {
        log_warning(core, queued.error());
    }
}

HandlerResult update_panel(const HostCore& core, const Json& values) {
    return update_global_record(core, values, &GlobalConfigSet::panel, "PanelConfig.json",
                                &write_panel_config_fields, &panel_settings_to_json,
                                &load_panel_config, &request_panel_refresh);
}

HandlerResult update_menu_global(const HostCore& core, const Json& values) {
    return update_global_record(core, values, &GlobalConfigSet::menu, "GlobalMenuConfig.json",
                                &write_menu_global_fields, &menu_global_settings_to_json,
                                &load_global_menu_config);
}

// --- "menu_file", "dataLocation" ---

HandlerResult update_menu_file(const HostCore& core, const Json& values) {
    if (auto updated = update_file_menu_custom_paths(*core.services->shell, values); !updated) {
        return fault(std::move(updated.error()));
    }
    return HandlerOutcome{};
}

// Copies the running host's data into the new root: the files as they are, the database as a
// snapshot taken under the store's lock so that no write lands half in it.
Expected<void, std::string> move_data_to(const HostCore& core,
                                         const std::filesystem::path& new_root) {
    DataMoveRequest request;
    request.source_root = core.layout->root;
    request.target_root = new_root;
    request.skipped_names = {std::string(kDataRootFileName)};
    request.database_name = core.layout->database.filename().string();
    const SharedStore store = core.store;
    request.snapshot_database =
        [store](const std::filesystem::path& file) -> Expected<void, std::string> {
        if (!store) {
            return std::unexpected(std::string("the store is not open"));
        }
        auto connection = store->lock();
        return write_store_snapshot(connection->handle(), file);
    };
    const std::shared_ptr<DataMoveProgressSlot> progress = core.data_move_progress;
    request.progress = [progress](const DataMoveProgress& step) { progress->publish(step); };
    auto moved = move_data_root(request);
    progress->publish(std::nullopt);
    if (!moved) {
        return std::unexpected(std::move(moved.error()));
    }
    if (core.log) {
        core.log->info("data moved to {}: {} files, {} bytes", path_utf8_text(new_root),
                       moved->files, moved->bytes);
    }
    return {};
}

HandlerResult update_data_location_form(const HostCore& core, const Json& values) {
    DataLocationSettings settings;
    const std::filesystem::path& root = core.layout->root;
    std::uint64_t owner = 0;
    {
        auto state = core.state->lock();
        settings = state->data_location;
        owner = state->management_window;
    }
    DataLocationChangeContext context;
    context.native_dialogs_enabled =
        core.process_mode && core.process_mode->native_dialogs_enabled();
    context.message_boxes = core.services->message_boxes.get();
    context.owner_window = owner;
    context.restart_host_process = [core](bool demote) {
        return restart_host_process(core, demote);
    };
    context.move_data = [core](const std::filesystem::path& new_root) {
        return move_data_to(core, new_root);
    };
    auto update = update_data_location(settings, values, root, context);
    if (!update) {
        return std::unexpected(std::move(update.error()));
    }
    HandlerOutcome outcome;
    outcome.data_location = *update;
    return outcome;
}

HandlerResult run_handler(const HostCore& core, std::string_view id, const Json& values) {
    if (id == "clip") {
        return update_clip(core, values);
    }
    if (id == "trigger" || id == "quickPaste") {
        return update_hotkeys(core, values, id);
    }
    if (id == "global" || id == "homeGlobal") {
        return update_global(core, values);
    }
    if (id == "user") {
        return update_user(core, values);
    }
    if (id == "panel") {
        return update_panel(core, values);
    }
    if (id == "menu_global") {
        return update_menu_global(core, values);
    }
    if (id == "menu_file") {
        return update_menu_file(core, values);
    }
    if (id == "dataLocation") {
        return update_data_location_form(core, values);
    }
    return HandlerOutcome{};  // "textAction": text actions have their own methods
}

// --- Messages ---

std::string_view data_location_text(DataLocationUpdate update, FormLanguage language) {
    const bool english = language == FormLanguage::English;
    switch (update) {
        case DataLocationUpdate::SavedWithoutRestart:
            return english ? "Data location saved; applies on the next launch. Existing data is "
                             "kept in its current folder."
                           : "数据位置已保存，当前运行环境未执行重启；下次启动生效，不会自动迁移已"
                             "有数据。";
        case DataLocationUpdate::SavedAndRestarting:
            return english ? "Data location saved; restarting. Existing data is kept in its "
                             "current folder."
                           : "数据位置已保存，正在重启；不会自动迁移已有数据。";
        case DataLocationUpdate::MovedAndRestarting:
            return english ? "Data location saved; restarting. Existing data was copied to the new "
                             "folder and stays in the current one."
                           : "数据位置已保存，正在重启；已有数据已复制到新位置，原位置保留一份。";
        case DataLocationUpdate::Unchanged:
            return english ? "Data location unchanged." : "数据位置未更改。";
        case DataLocationUpdate::Cancelled:
            return english ? "Data location change canceled." : "已取消数据位置更改。";
    }
    return {};
}

Json data_location_message(DataLocationUpdate update, FormLanguage language) {
    Json message = Json::object();
    message["level"] = "info";
    message["text"] = data_location_text(update, language);
    message["fieldKey"] = "dataFolder";
    return message;
}

Json removed_items_message(std::int64_t removed, FormLanguage language) {
    Json message = Json::object();
    message["level"] = "info";
    message["text"] =
        language == FormLanguage::English
            ? "Removed " + std::to_string(removed) + " unpinned history items beyond the new limit."
            : "已删除超出新上限的 " + std::to_string(removed) + " 条非置顶历史。";
    message["fieldKey"] = "MaxItemSize";
    return message;
}

// The keys of form updates that no settings record holds: the category tabs of "clip" and the
// folder keys of "dataLocation" (data_location_change.h).
constexpr std::array<std::string_view, 1> kClipFormKeys{"FilterItems"};
constexpr std::array<std::string_view, 4> kDataLocationKeys{"dataFolder", "overrideDataRoot",
                                                            "DataRoot", "useLegacyDataRoot"};

// Why the values of an update of form `id` are refused before anything is written: a member no
// writer of the form reads, a value of a member that its setting does not take (setting_checks.h,
// the background picture checked on the file), a number outside its range, a shortcut that is
// not one, or category tabs that cannot stand for the user's tabs. None when the update may run.
std::optional<std::string> update_values_refusal(const HostCore& core, std::string_view id,
                                                 const Json& values) {
    const FormLanguage language = current_form_language(core);
    if (auto refusal =
            check_setting_values(id, values, language, &background_image_setting_refusal)) {
        return refusal;
    }
    if (auto refusal = check_numeric_setting_values(id, values, language)) {
        return refusal;
    }
    if (id != "textAction") {
        const std::span<const std::string_view> extra =
            id == "clip"           ? std::span<const std::string_view>(kClipFormKeys)
            : id == "dataLocation" ? std::span<const std::string_view>(kDataLocationKeys)
                                   : std::span<const std::string_view>();
        if (auto unknown = find_unknown_setting(id, values, extra)) {
            return unknown_setting_refusal(*unknown, id, language);
        }
    }
    if (id == "trigger" || id == "quickPaste") {
        if (auto refusal = unreadable_hotkey(values, language)) {
            return refusal;
        }
    }
    if (id == "clip") {
        if (auto submitted = submitted_filter_items(values, language); !submitted) {
            return std::move(submitted.error());
        }
    }
    return std::nullopt;
}

// Why a new clipboard-change action id of the update is refused: the ready launcher says it has
// no action of the id. The id that is stored already and a blank one (no action) are not asked
// about; when the launcher cannot tell (none ready, no answer within its 2 s, an answer of
// another form) the id is kept, since it may still name an action that runs through the
// launcher's link. Asked without settings_write_lock: the answer may take the call's 2 s.
std::optional<std::string> change_action_refusal(const HostCore& core, std::string_view id,
                                                 const Json& values) {
    const std::optional<SubmittedSettingText> submitted = submitted_change_action_id(id, values);
    if (!submitted) {
        return std::nullopt;
    }
    const std::string action(trim_unicode(submitted->text));
    if (action.empty()) {
        return std::nullopt;
    }
    std::string stored;
    {
        auto state = core.state->lock();
        stored = state->clip_config.clip_changed_action_id;
    }
    if (trim_unicode(stored) == action) {
        return std::nullopt;
    }
    const auto answer = ask_launcher_for_action(*core.services->launcher_sessions, action);
    if (!answer) {
        if (core.log) {
            core.log->info("Settings form {}: the action id {} is kept unchecked: {}", id,
                           capped_for_log(action), answer.error());
        }
        return std::nullopt;
    }
    if (*answer == LauncherActionAnswer::Known) {
        return std::nullopt;
    }
    return unknown_launcher_action_refusal(submitted->key, action, current_form_language(core));
}

bool queues_settings_event(std::string_view id) {
    return id != "dataLocation" && id != "menu_file" && id != "textAction";
}

}  // namespace

OperationResult<std::string> resolve_form_config_id(const Json& request) {
    const Json* id = request.is_object() ? json_member(request, "configId") : nullptr;
    if (id == nullptr || !id->is_string()) {
        return std::unexpected(OperationError::invalid_params("configId is required."));
    }
    const std::string_view text = trim_unicode(id->get_ref<const std::string&>());
    if (text.empty()) {
        return std::unexpected(OperationError::invalid_params("configId is required."));
    }
    return resolve_config_id(text);
}

OperationResult<Json> get_settings_form(const HostCore& core, const Json& request) {
    auto id = resolve_form_config_id(request);
    if (!id) {
        return std::unexpected(std::move(id.error()));
    }
    std::string data_folder;
    if (*id == "dataLocation") {
        const DataLocationSettings settings = core.state->lock()->data_location;
        auto config = read_data_root_config(settings);
        if (!config) {
            return std::unexpected(OperationError::failed(std::move(config.error())));
        }
        if (*config && !(*config)->use_default) {
            data_folder = (*config)->path.string();
        }
    }
    const FormLanguage language = current_form_language(core);
    Json form;
    {
        auto state = core.state->lock();
        form = build_settings_form(*id, state->clip_config, state->quick_paste_config,
                                   state->global_hotkeys, data_folder, state->global_config,
                                   state->clip_filter_items, normalize_clip_filter_items, language);
    }
    if (*id == "homeGlobal") {
        const LifecycleSupport support = core.services->lifecycle->support();
        mark_unsupported_system_fields(
            form["fields"],
            SystemSettingsSupport{support.startup_registration, support.administrator_mode},
            language);
    }
    return form;
}

OperationResult<Json> update_settings_form(const HostCore& core, const Json& request) {
    auto id = resolve_form_config_id(request);
    if (!id) {
        return std::unexpected(std::move(id.error()));
    }
    const Json* values = json_member(request, "values");
    // A value its setting does not take changes nothing, whoever sent it: no member of the
    // update is kept, and the reply says which member and why. The checks read only the update,
    // the files it names and the launcher, so they run before settings_write_lock, which the
    // other settings writers wait on while the launcher is asked.
    if (values != nullptr) {
        auto refusal = update_values_refusal(core, *id, *values);
        if (!refusal) {
            refusal = change_action_refusal(core, *id, *values);
        }
        if (refusal) {
            log_warning(core, "Settings form " + *id + " refused: " + *refusal);
            return std::unexpected(OperationError::invalid_params(std::move(*refusal)));
        }
    }
    std::lock_guard write_lock(*core.settings_write_lock);
    auto outcome = run_handler(core, *id, values != nullptr ? *values : null_json());
    if (!outcome) {
        // A refused write (a file left unreadable outside the program among them) changed
        // nothing; the log keeps the reason beside the window's message.
        log_warning(core, "Settings form " + *id + " not saved: " + outcome.error().message);
        return std::unexpected(std::move(outcome.error()));
    }

    auto form = get_settings_form(core, Json{{"configId", *id}});
    if (!form) {
        return std::unexpected(std::move(form.error()));
    }

    Json messages = Json::array();
    if (outcome->changed_hotkeys) {
        const std::vector<HotkeyBinding> bindings = core.state->lock()->hotkey_bindings;
        for (Json& notice : hotkey_change_notices(bindings, *outcome->changed_hotkeys)) {
            messages.push_back(std::move(notice));
        }
    }
    if (outcome->data_location) {
        messages.push_back(
            data_location_message(*outcome->data_location, current_form_language(core)));
    }
    if (outcome->removed_items && *outcome->removed_items > 0) {
        messages.push_back(
            removed_items_message(*outcome->removed_items, current_form_language(core)));
    }
    if (!messages.empty()) {
        (*form)["messages"] = std::move(messages);
    }
    // A changed history limit tells how many clips it removed.
    if (outcome->removed_items) {
        (*form)["removedItemCount"] = *outcome->removed_items;
    }

    if (queues_settings_event(*id)) {
        auto state = core.state->lock();
        queue_host_event(*state, "nativeSettingsChanged", Json{{"configId", *id}});
    }
    if (outcome->restart) {
        (void)restart_host_process(core, *outcome->restart);
    }
    return form;
}

}  // namespace qm
