#include "core/history/service/paste/history_paste.h"

#include <algorithm>
#include <utility>

#include "core/clipboard/write/item_payloads.h"
#include "core/clipboard/write/service/paste_items.h"
#include "core/history/items/item_requests.h"
#include "core/history/service/history_item_removal.h"
#include "core/host/host_core.h"
#include "core/host/host_input_desktop.h"
#include "core/host/process_mode.h"
#include "core/input/service/paste_settle.h"
#include "core/input/target/paste_target.h"
#include "platform/api/window_system.h"

namespace qm {
namespace {

std::unexpected<std::string> fail(std::string_view text) {
    return std::unexpected(std::string(text));
}

// The window in front now; none headless.
WindowHandle current_foreground(const HostCore& host) {
    if (host.process_mode && host.process_mode->is_headless_mode()) {
        return 0;
    }
    return host.platform->windows->foreground_window();
}

// The clipboard settings a paste of history items uses, read in one HostState lock hold.
struct PasteSettings {
    std::string use_shift_insert_to_paste_proc;
    std::int32_t paste_delay_ms = 0;
    PasteTextOptions text_options;
};

PasteSettings read_paste_settings(const HostCore& host) {
    const auto state = host.state->lock();
    const ClipConfigDto& config = state->clip_config;
    return PasteSettings{
        .use_shift_insert_to_paste_proc = config.use_shift_insert_to_paste_proc,
        .paste_delay_ms =
            std::max(config.default_paste_delay, static_cast<std::int32_t>(kMinimumPasteDelayMs)),
        .text_options = PasteTextOptions{.plain_text = config.plain_text_paste_by_default,
                                         .standard_paste = config.standard_paste,
                                         .paste_with_new_line = config.paste_with_new_line},
    };
}

Expected<void, std::string> paste_one_by_one(const HostCore& host, std::vector<ClipRecord> records,
                                             const std::vector<std::string>& ids,
                                             const Json& params, const PasteSettings& settings,
                                             const InputTarget& target) {
    std::string mode = "selection";
    if (const auto member = params.find("mode"); member != params.end() && member->is_string()) {
        mode = member->get<std::string>();
    }
    records = order_clip_records_by_mode(std::move(records), ids, mode);
    ItemPasteRequest request;
    request.target = target;
    request.shift_insert_processes = settings.use_shift_insert_to_paste_proc;
    request.paste_delay_ms = static_cast<std::uint32_t>(settings.paste_delay_ms);
    request.options = settings.text_options;
    return paste_items_to_window(host, records, params, request);
}

Expected<void, std::string> paste_merged(const HostCore& host,
                                         const std::vector<ClipRecord>& records,
                                         const PasteSettings& settings, const InputTarget& target) {
    const std::string text = merge_items_for_clipboard(records).text;
    if (text.empty()) {
        return fail(kOperationFailedMessage);
    }
    settle_window_after_paste(host);
    const InputDesktop desktop = host_input_desktop(host);
    QM_TRY(host.services->input_runner->run(
        [desktop, target] { return activate_input_target(desktop.target, target); }));
    PasteOptions options;
    options.target = target;
    options.use_shift_insert_to_paste_proc = settings.use_shift_insert_to_paste_proc;
    options.paste_delay_ms = settings.paste_delay_ms;
    options.text_options = settings.text_options;
    if (!paste_text_to_target(host, std::move(options), text)) {
        return fail(kOperationFailedMessage);
    }
    for (const ClipRecord& record : records) {
        record_clip_item_usage(host, record.id);
    }
    return {};
}

}  // namespace

Expected<Json, std::string> paste_history_items(const HostCore& host, const Json& params,
                                                const ClipboardPasteSession& session, bool merge) {
    QM_TRY(verify_paste_session(host, session, current_foreground(host)));
    OperationResult<std::vector<std::string>> read_ids = require_item_ids(params);
    if (!read_ids) {
        return std::unexpected(std::move(read_ids.error().message));
    }
    const std::vector<std::string> ids = std::move(*read_ids);
    const PasteSettings settings = read_paste_settings(host);
    std::vector<ClipRecord> records = [&] {
        auto connection = host.store->lock();
        return load_clip_records_by_ids(*connection, ids);
    }();
    if (records.empty()) {
        return fail(kOperationFailedMessage);
    }
    // The store read may have taken a while: the window or the application in front may have
    // changed meanwhile.
    QM_TRY(verify_paste_session(host, session, current_foreground(host)));
    if (merge) {
        QM_TRY(paste_merged(host, records, settings, session.target));
    } else {
        QM_TRY(paste_one_by_one(host, std::move(records), ids, params, settings, session.target));
    }
    return Json{{"ok", true}};
}

Expected<void, std::string> paste_text_to_target(const HostCore& host, PasteOptions options,
                                                 std::string_view text) {
    return write_back_selection_text(host, std::move(options), text, std::nullopt);
}

}  // namespace qm
