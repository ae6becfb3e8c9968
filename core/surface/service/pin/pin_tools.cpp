#include "core/surface/service/pin/pin_tools.h"

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>

#include <spdlog/spdlog.h>

#include "core/clipboard/write/clipboard_commit.h"
#include "core/clipboard/write/item_payloads.h"
#include "core/clipboard/write/service/host_clipboard_writer.h"
#include "core/commands/service/host_toast.h"
#include "core/history/items/item_requests.h"
#include "core/history/service/history_item_removal.h"
#include "core/host/host_core.h"
#include "core/host/host_input_desktop.h"
#include "core/host/process_mode.h"
#include "core/util/text.h"
#include "platform/api/platform.h"
#include "platform/api/processes.h"

namespace qm {
namespace {

// What the tool is given: the time it takes to read the clipboard before anything may change
// it again, and the pause between the write and the hand-off.
constexpr std::chrono::milliseconds kHandOffSettle{300};
constexpr std::chrono::milliseconds kWriteSettle{60};

// The tool's request to pin the clipboard: "paste" for Snipaste; PixPin's run option with the
// script call, which its Windows command line quotes as one argument.
constexpr std::string_view kSnipasteProgram = "snipaste";
constexpr std::string_view kSnipastePinArgument = "paste";
constexpr std::string_view kPixpinRunOption = "-r";
constexpr std::string_view kPixpinPinScript = "pixpin.pinFromCilpBoard()";

constexpr std::string_view kPinToastPlacement = "bottom-center";

std::unexpected<std::string> fail(std::string_view text) {
    return std::unexpected(std::string(text));
}

platform::Processes* host_processes(const HostCore& host) {
    return host.platform->processes.get();
}

bool names_existing_entry(const std::filesystem::path& path, bool file_only) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error || !std::filesystem::exists(status)) {
        return false;
    }
    return !file_only || !std::filesystem::is_directory(status);
}

PasteTextOptions read_text_options(const HostCore& host) {
    const auto state = host.state->lock();
    return PasteTextOptions{.plain_text = state->clip_config.plain_text_paste_by_default,
                            .standard_paste = state->clip_config.standard_paste,
                            .paste_with_new_line = state->clip_config.paste_with_new_line};
}

void sleep_for(const HostCore& host, std::chrono::milliseconds duration) {
    host_input_desktop(host).target.clock->sleep_for(duration);
}

std::uint32_t clipboard_sequence(const HostCore& host) {
    return host.platform->clipboard->sequence_number();
}

// Writes the payload under the host's clipboard-write serialisation, runs the guard, waits and
// checks that the clipboard still holds the write, then hands it to the tool.
Expected<void, std::string> write_and_hand_off(const HostCore& host, const SurfaceGuard& guard,
                                               const std::vector<ClipRecord>& items,
                                               const PasteTextOptions& options,
                                               std::string_view provider,
                                               const std::function<void()>& after_write = {}) {
    const std::lock_guard write_lock(clipboard_write_lock(host));
    if (guard) {
        QM_TRY(guard());
    }
    QM_ASSIGN_OR_RETURN(
        auto payload,
        items.size() == 1
            ? build_item_clipboard_payload(items.front(), options, host_item_payload_context(host))
            : build_payload_for_items(items, options, host_item_payload_context(host)));
    auto cell = std::make_shared<WrittenSequenceCell>();
    QM_TRY(run_clipboard_write_operation(host, [&]() -> Expected<void, std::string> {
        return dispatch_clipboard_write(
            host_clipboard_writer(host),
            ClipboardWriteJob{
                .payload = std::move(payload), .write_check = guard, .written_sequence = cell});
    }));
    if (after_write) {
        after_write();
    }
    const bool headless = host_is_headless(host);
    std::uint32_t written = 0;
    if (!headless) {
        written = cell->sequence.load();
        sleep_for(host, kWriteSettle);
    }
    if (guard) {
        QM_TRY(guard());
    }
    if (!headless && clipboard_sequence(host) != written) {
        return fail(kPinClipboardChangedText);
    }
    return pin_clipboard_with_provider(host, provider);
}

}  // namespace

std::string normalize_pin_provider(std::string_view name) {
    return ascii_lower(trim_unicode(name));
}

std::optional<std::string> find_process_image_path(const platform::Processes* processes,
                                                   std::string_view name) {
    if (processes == nullptr) {
        return std::nullopt;
    }
    return platform::find_process_image_path(*processes, name);
}

bool pin_provider_running(const PinTools& tools, std::string_view provider) {
    return (provider == kPixpinProvider && tools.pixpin) ||
           (provider == kSnipasteProvider && tools.snipaste);
}

PinTools detect_pin_providers(const HostCore& host) {
    if (host_is_headless(host)) {
        return {};
    }
    const platform::Processes* processes = host_processes(host);
    PinTools tools;
    tools.snipaste = find_process_image_path(processes, kSnipasteProvider).has_value();
    tools.pixpin = find_process_image_path(processes, kPixpinProvider).has_value();
    return tools;
}

bool has_pinnable_content(const ClipRecord& record, const DataLayout& layout) {
    switch (record.kind) {
        case ClipKind::TextClipItem:
        case ClipKind::HtmlClipItem:
        case ClipKind::QQRichTextItem:
            return record.body_text && !is_blank(*record.body_text);
        case ClipKind::ImageClipItem: {
            if (!record.image_path || record.image_path->empty()) {
                return false;
            }
            const std::filesystem::path path(*record.image_path);
            return names_existing_entry(path, true) && is_inside_data_folders(layout, path);
        }
        case ClipKind::FileClipItem:
            for (const std::string& entry : record.file_paths) {
                const std::string_view trimmed = trim_unicode(entry);
                if (!trimmed.empty() &&
                    names_existing_entry(std::filesystem::path(trimmed), false)) {
                    return true;
                }
            }
            return false;
        default:
            return false;
    }
}

Expected<void, std::string> shell_execute_tool(platform::Processes* processes,
                                               std::string_view file,
                                               std::span<const std::string> arguments) {
    // Windows reports a failed start as a code of 32 or less; "file not found" (2) is the
    // nearest meaning of every start failure here. The desktop's own text goes to the log.
    constexpr int kFileNotFound = 2;
    if (processes == nullptr) {
        return std::unexpected("ShellExecute failed (" + std::to_string(kFileNotFound) + ")");
    }
    if (auto started = processes->start_program(file, arguments); !started) {
        spdlog::debug("pin tool {} could not be started: {}", file, started.error());
        return std::unexpected("ShellExecute failed (" + std::to_string(kFileNotFound) + ")");
    }
    return {};
}

Expected<void, std::string> pin_clipboard_with_provider(const HostCore& host,
                                                        std::string_view provider) {
    if (host_is_headless(host)) {
        return fail(kPinHeadlessText);
    }
    const std::string name = normalize_pin_provider(provider);
    platform::Processes* processes = host_processes(host);
    if (name == kSnipasteProvider) {
        // A running Snipaste is asked through its own executable (Linux has no application
        // search by name); when none runs, the name is looked up in PATH.
        const std::string program = find_process_image_path(processes, kSnipasteProvider)
                                        .value_or(std::string(kSnipasteProgram));
        const std::array<std::string, 1> arguments{std::string(kSnipastePinArgument)};
        QM_TRY(shell_execute_tool(processes, program, arguments));
    } else if (name == kPixpinProvider) {
        const auto path = find_process_image_path(processes, kPixpinProvider);
        if (!path) {
            return fail(kPixpinNotRunningText);
        }
        const std::array<std::string, 2> arguments{std::string(kPixpinRunOption),
                                                   std::string(kPixpinPinScript)};
        QM_TRY(shell_execute_tool(processes, *path, arguments));
    } else {
        return fail(kUnknownPinProviderText);
    }
    sleep_for(host, kHandOffSettle);
    return {};
}

Expected<void, std::string> pin_item_through_clipboard(const HostCore& host,
                                                       const SurfaceGuard& guard,
                                                       const ClipRecord& item,
                                                       const PasteOptions& options,
                                                       std::string_view provider) {
    return write_and_hand_off(host, guard, std::vector<ClipRecord>{item}, options.text_options,
                              provider);
}

void pin_clipboard_to_screen(const HostCore& host, const std::vector<ClipRecord>& records,
                             const std::string& provider,
                             const std::optional<ClipboardSessionSnapshot>& session) {
    const PasteTextOptions options = read_text_options(host);
    const auto record_use = [&] {
        for (const ClipRecord& record : records) {
            record_clip_item_usage(host, record.id);
        }
    };
    auto pinned = write_and_hand_off(host, {}, records, options, provider, record_use);
    if (pinned) {
        return;
    }
    const std::string message = std::string(kPinToastFailurePrefix) + pinned.error();
    if (!session) {
        show_host_toast(host, message, "error", kPinToastTitle, std::nullopt, kPinToastPlacement);
        return;
    }
    const ClipboardSessionSnapshot snapshot = *session;
    emit_toast_event_if(host, message, "error", kPinToastTitle, std::nullopt, kPinToastPlacement,
                        std::nullopt, [&host, snapshot](const HostState& state) {
                            return host.services->clipboard_sessions
                                ->check_clipboard_copy_session(host, state, snapshot)
                                .has_value();
                        });
}

Expected<Json, std::string> pin_items_with_provider(
    const HostCore& host, const Json& request, const SurfaceGuard& guard,
    const std::optional<ClipboardSessionSnapshot>& session) {
    const auto run_guard = [&]() -> Expected<void, std::string> {
        return guard ? guard() : Expected<void, std::string>{};
    };
    QM_TRY(run_guard());
    const std::vector<std::string> ids = read_item_ids(request);
    if (ids.empty()) {
        return fail(kPinIdsEmptyText);
    }
    if (ids.size() > kMaxPinItems) {
        return fail(kPinOperationFailedText);
    }
    std::string provider(kSnipasteProvider);
    if (request.is_object()) {
        if (const auto member = request.find("provider");
            member != request.end() && member->is_string()) {
            provider = member->get<std::string>();
        }
    }
    provider = normalize_pin_provider(provider);
    if (provider != kSnipasteProvider && provider != kPixpinProvider) {
        return fail(kPinOperationFailedText);
    }
    const PinTools tools = detect_pin_providers(host);
    QM_TRY(run_guard());
    if (!pin_provider_running(tools, provider)) {
        return fail(kPinOperationFailedText);
    }
    const std::shared_ptr<const DataLayout> layout = host.layout;
    std::vector<ClipRecord> records = [&] {
        auto connection = host.store->lock();
        return load_clip_records_by_ids(*connection, ids);
    }();
    QM_TRY(run_guard());
    if (records.size() < ids.size()) {
        return fail(kPinOperationFailedText);
    }
    for (const ClipRecord& record : records) {
        if (!has_pinnable_content(record, *layout)) {
            return fail(kPinOperationFailedText);
        }
    }
    QM_TRY(run_guard());
    try {
        std::thread([host, records = std::move(records), provider, session] {
            pin_clipboard_to_screen(host, records, provider, session);
        }).detach();
    } catch (const std::system_error& error) {
        spdlog::warn("the pin worker could not be started: {}", error.what());
        return fail(kPinOperationFailedText);
    }
    return Json{{"ok", true}};
}

}  // namespace qm
