/*
 * Copies stored items to the clipboard or pastes them into a window. A paste request by id reads
 * the settings and the record, then brings the target window forward, then hands payload building,
 * write and chord to the host's ClipboardPaste, and finally records the use of each item. Copies
 * do their own locking and write directly through the clipboard writer. The state and store locks
 * are released before a paste starts.
 */
#include "core/clipboard/write/service/paste_items.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>

#include "core/clipboard/write/clipboard_paste.h"
#include "core/clipboard/write/service/host_clipboard_writer.h"
#include "core/history/items/item_requests.h"
#include "core/host/host_core.h"
#include "core/host/process_mode.h"
#include "core/model/tables/clip_table.h"
#include "core/model/tables/usage_records.h"

namespace qm {
namespace {

std::unexpected<std::string> operation_failed() {
    return std::unexpected(std::string(kOperationFailedMessage));
}

// A handle member's value: a JSON integer, or decimal digits after an optional sign, within the
// signed 64-bit range.
std::optional<std::int64_t> readable_handle(const Json& value) {
    // The JSON library reports unsigned numbers as integers too, so they are excluded here and
    // range-checked below.
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        return value.get<std::int64_t>();
    }
    if (value.is_number_unsigned()) {
        const auto unsigned_value = value.get<std::uint64_t>();
        // Without this check 9223372036854775808, one above the signed maximum, would turn into a
        // negative handle.
        if (unsigned_value <=
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return static_cast<std::int64_t>(unsigned_value);
        }
        return std::nullopt;
    }
    if (!value.is_string()) {
        return std::nullopt;
    }
    std::string_view text = value.get_ref<const std::string&>();
    // from_chars takes a minus sign only; a plus sign is taken off first (one sign in all).
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        // After the plus is removed, "+-5" would parse as -5, so a second sign is refused here.
        if (text.starts_with('-')) {
            return std::nullopt;
        }
    }
    std::int64_t handle = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), handle);
    // The whole text must be digits: "12a" stops before the end and is refused, while an empty
    // text or a lone "+" gives a parse error.
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return handle;
}

}  // namespace

ItemPasteRequest paste_request_from_settings(const ClipConfigDto& config) {
    ItemPasteRequest request;
    request.shift_insert_processes = config.use_shift_insert_to_paste_proc;
    // The setting is raised to zero before the cast: -5 cast directly would become 4294967291 and
    // win against the minimum as an enormous wait.
    request.paste_delay_ms = std::max<std::uint32_t>(
        kMinimumPasteDelayMs, static_cast<std::uint32_t>(std::max(config.default_paste_delay, 0)));
    request.options.plain_text = config.plain_text_paste_by_default;
    request.options.standard_paste = config.standard_paste;
    request.options.paste_with_new_line = config.paste_with_new_line;
    return request;
}

std::optional<std::int64_t> read_paste_source_window(const Json& params) {
    if (!params.is_object()) {
        return std::nullopt;
    }
    bool present = false;
    for (const char* key : {"sourceHandle", "sourceWindowHandle"}) {
        const auto member = params.find(key);
        if (member == params.end()) {
            continue;
        }
        // An unreadable value does not end the search: with sourceHandle "abc" and
        // sourceWindowHandle "77" the answer is 77.
        present = true;
        if (auto handle = readable_handle(*member)) {
            return handle;
        }
    }
    if (present) {
        // Zero means a source was named but could not be read. It is kept apart from no value,
        // which makes the paste fall back to the remembered source window.
        return 0;
    }
    return std::nullopt;
}

Expected<void, std::string> copy_items_to_clipboard(const HostCore& host,
                                                    const std::vector<ClipRecord>& items,
                                                    const PasteTextOptions& options,
                                                    const ClipboardWriteCheck& check) {
    const auto run_check = [&check]() -> Expected<void, std::string> {
        return check ? check() : Expected<void, std::string>{};
    };
    const ClipboardWriter writer = host_clipboard_writer(host);
    ItemPayloadContext context = host_item_payload_context(host);
    // The writer's flag is used for the payload too, so both agree on whether this copy is
    // headless.
    context.headless = writer.headless;
    // Taken before the payload is built, so this copy cannot land between another paste's write
    // and its chord.
    std::lock_guard paste(*host.paste_lock);
    QM_TRY(run_check());
    QM_ASSIGN_OR_RETURN(EncodedClipboardPayload payload,
                        build_payload_for_items(items, options, context));
    // Asked again because building the payload can take time; the job carries the same check for
    // the moment of the write.
    QM_TRY(run_check());
    // Captures by reference and moves the payload out, so it must run before this function returns
    // and only once.
    const OneShotOperation write = [&]() -> Expected<void, std::string> {
        ClipboardWriteJob job;
        job.payload = std::move(payload);
        job.write_check = check;
        job.written_sequence = std::make_shared<ClipboardSequenceCell>();
        return dispatch_clipboard_write(writer, std::move(job));
    };
    return run_clipboard_write_operation(host, write);
}

Expected<void, std::string> paste_items_into_target(const HostCore& host,
                                                    const std::vector<ClipRecord>& items,
                                                    const InputTarget& target,
                                                    const ItemPasteRequest& request) {
    // Refused before the clipboard is touched.
    if (items.empty()) {
        return operation_failed();
    }
    return host.services->clipboard_paste->write_then_paste(
        host, {.target = target,
               .payload =
                   [&](bool headless) {
                       // Built when the payload is asked for, not when the request is made.
                       // paste_items_to_window has activated the target by then, so the foreground
                       // process read here is normally the receiving program.
                       ItemPayloadContext context = host_item_payload_context(host);
                       context.headless = headless;
                       return build_payload_for_items(items, request.options, context);
                   },
               .write_guard = request.write_guard,
               .shift_insert_processes = request.shift_insert_processes,
               .delay_ms = request.paste_delay_ms});
}

Expected<void, std::string> paste_items_to_window(const HostCore& host,
                                                  const std::vector<ClipRecord>& items,
                                                  const Json& params,
                                                  const ItemPasteRequest& request) {
    if (items.empty()) {
        return operation_failed();
    }
    const PasteInput& input = *host.services->paste_input;
    InputTarget target;
    // An explicit target wins and the params are not read for a source window. Either way the
    // target is activated before the paste, and a failure here keeps its own message.
    if (request.target) {
        QM_TRY(input.activate_target(host, *request.target));
        target = *request.target;
    } else {
        QM_TRY_ASSIGN(target,
                      input.resolve_and_activate_target(host, read_paste_source_window(params)));
    }

    // The detailed reason of a failed write or chord is replaced by the general message.
    if (!paste_items_into_target(host, items, target, request)) {
        return operation_failed();
    }
    // Reached only after a successful paste, so a failed one does not count as use. An item listed
    // twice is recorded twice.
    for (const ClipRecord& item : items) {
        record_clip_item_use(host.store, item.id);
    }
    return {};
}

Expected<Json, std::string> paste_clip_item_by_id(const HostCore& host, const Json& params) {
    const auto id = params.is_object() ? params.find("id") : params.end();
    // The object test comes first, so the iterator is looked at only when the params are an
    // object. A missing, non-string or empty id gets the same answer.
    if (!params.is_object() || id == params.end() || !id->is_string() ||
        id->get_ref<const std::string&>().empty()) {
        return std::unexpected(std::string("id is required."));
    }
    // The settings are copied into the request inside the lambda, which releases the state lock
    // before the slow paste begins.
    const ItemPasteRequest request = [&] {
        auto state = host.state->lock();
        return paste_request_from_settings(state->clip_config);
    }();
    // The connection is also given back at the end of the lambda; the paste uses the same store
    // again to record the use.
    Result<ClipRecord> record = [&] {
        auto connection = host.store->lock();
        return select_clip_item_by_id(*connection, id->get_ref<const std::string&>());
    }();
    if (!record) {
        return std::unexpected(describe_item_error(record.error()).message);
    }
    QM_TRY(paste_items_to_window(host, {std::move(*record)}, params, request));
    return Json{{"ok", true}};
}

}  // namespace qm
