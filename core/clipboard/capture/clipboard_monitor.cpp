#include "core/clipboard/capture/clipboard_monitor.h"

#include <pthread.h>

#include <algorithm>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <spdlog/logger.h>

#include "core/clipboard/capture/capture_item.h"
#include "core/clipboard/capture/capture_read.h"
#include "core/clipboard/capture/clipboard_owner_source.h"
#include "core/model/change_payloads.h"
#include "core/store/store_connection.h"

namespace qm {
namespace {

using Clock = std::chrono::steady_clock;

// The longest a run of changes waits for the clipboard to stand still (kCaptureSettleTime
// without a change): once its first change has waited this long, the content present is read
// and the next change begins a new run. Without it a clipboard that changes more often than the
// settle time is never captured until it stops. It counts the run's waits only; with the read,
// the store and the wait for the stream's next change a run lasts a little longer, so the bound
// stays below a second to keep at least one capture a second of such a stream.
constexpr std::chrono::milliseconds kCaptureSettleBound{800};

template <typename Hook>
std::shared_ptr<HookSlot<Hook>> empty_slot() {
    return std::make_shared<HookSlot<Hook>>();
}

template <typename Hook>
void install(const std::shared_ptr<HookSlot<Hook>>& slot, Hook hook) {
    auto held = hook ? std::make_shared<const Hook>(std::move(hook)) : nullptr;
    *slot->lock() = std::move(held);
}

// The slot's callable, copied out so that it runs without the slot's lock.
template <typename Hook>
std::shared_ptr<const Hook> take_hook(const std::shared_ptr<HookSlot<Hook>>& slot) {
    if (!slot) {
        return nullptr;
    }
    return *slot->lock();
}

bool flag_set(const std::shared_ptr<std::atomic<bool>>& flag) {
    return flag && flag->load();
}

std::string text_of(const std::shared_ptr<Guarded<std::string>>& text) {
    return text ? *text->lock() : std::string();
}

// The capture's services as the loop asks them, looked up at every call: the host's once it
// installed them (install_capture_services), else the context's own.
class MonitorCaptureServices final : public CaptureServices {
public:
    explicit MonitorCaptureServices(const MonitorContext& context)
        : slot_(context.state.capture_services), fallback_(context.services) {}

    Expected<std::optional<std::string>, std::string> decode_payload_text(
        std::string_view bytes) const override {
        return current()->decode_payload_text(bytes);
    }
    Expected<std::optional<std::string>, std::string> parse_action_object(
        std::string_view bytes) const override {
        return current()->parse_action_object(bytes);
    }
    Expected<std::optional<std::string>, std::string> evaluate_text_expression(
        std::string_view text, std::string_view expression) const override {
        return current()->evaluate_text_expression(text, expression);
    }
    Expected<std::optional<ImportedImRich>, std::string> import_messenger_html(
        std::string_view fragment, std::string_view text, std::string_view source_process,
        const std::filesystem::path& image_folder) const override {
        return current()->import_messenger_html(fragment, text, source_process, image_folder);
    }
    Expected<std::string, std::string> html_plain_text(std::string_view html) const override {
        return current()->html_plain_text(html);
    }
    Expected<std::optional<std::string>, std::string> perceptual_image_hash(
        std::string_view image_bytes) const override {
        return current()->perceptual_image_hash(image_bytes);
    }

private:
    std::shared_ptr<const CaptureServices> current() const {
        if (std::shared_ptr<const CaptureServices> installed = take_hook(slot_)) {
            return installed;
        }
        return fallback_;
    }

    std::shared_ptr<HookSlot<CaptureServices>> slot_;
    std::shared_ptr<const CaptureServices> fallback_;
};

// A change read as soon as it came, while its owner still serves it, with the owner it had (its
// source stays the loop's until the next change is noted). On X11 the content lives in its owner,
// which stops serving it once another program copies: read only after it settled, a copy that
// another program's copy follows within the settle time would be gone.
struct HeldCopy {
    std::uint32_t sequence = 0;
    std::optional<platform::ClipboardOwner> owner;
    CaptureRead read;
};

// The thread's own variables and the context they work on: the last sequence number treated as
// seen, the source of the change in hand, whether an aborted read waits to be tried again, and
// how long the run of changes in hand has waited so far (its settle waits and read retries; the
// pause is the thread's clock, so tests that act at its waits see the bound exactly).
struct MonitorLoop {
    MonitorContext& context;
    CaptureStoreQueue& store;
    MonitorCaptureServices services{context};
    std::uint32_t last_sequence = 0;
    std::optional<ClipboardSource> source;
    bool retry_pending = false;
    std::chrono::milliseconds run_waited{0};
    // The item the clipboard's content became, while it is known to be that content.
    std::optional<ClipRecord> kept;
    // The change in hand as it was read when it came, until it settles or another owner's change
    // replaces it.
    std::optional<HeldCopy> held;
    // The owner named at the change numbered `sequence`: naming it can cost the desktop a walk of
    // its processes (X11: an owner that forked away from its connection), and a change is looked
    // at several times (its source, its hold, the change that replaces it).
    std::uint32_t owner_sequence = 0;
    std::optional<platform::ClipboardOwner> sequence_owner;

    platform::Clipboard& clipboard() const { return *context.clipboard; }
    // The owner at the change numbered `sequence`, named once per change.
    std::optional<platform::ClipboardOwner> owner_at(std::uint32_t sequence) {
        if (owner_sequence != sequence || sequence == 0) {
            sequence_owner = context.clipboard->owner();
            owner_sequence = sequence;
        }
        return sequence_owner;
    }
    std::uint32_t current_sequence() const { return context.clipboard->sequence_number(); }

    bool pause(std::chrono::milliseconds duration) const {
        if (context.pause) {
            return context.pause(duration) && !context.signal->stop_requested();
        }
        return context.signal->wait_for(duration);
    }
    // Waits up to `duration` for the next change: a change ends the signal's wait at once (a
    // test's pause waits its whole duration). How long it waited; none at the stop.
    std::optional<std::chrono::milliseconds> wait_for_next_change(
        std::chrono::milliseconds duration) const {
        if (context.pause) {
            return pause(duration) ? std::optional(duration) : std::nullopt;
        }
        const auto started = Clock::now();
        if (!context.signal->wait_for_change_within(duration)) {
            return std::nullopt;
        }
        return std::min(duration,
                        std::chrono::ceil<std::chrono::milliseconds>(Clock::now() - started));
    }

    // The change is over for the loop: its number counts as seen, its source is dropped and the
    // next change begins a new run.
    void mark_seen(std::uint32_t sequence) {
        report_looked_at(sequence);
        last_sequence = sequence;
        source.reset();
        run_waited = std::chrono::milliseconds{0};
    }
    // A write of the program's own that waits for this change may take the clipboard now.
    void report_looked_at(std::uint32_t sequence) const {
        if (context.progress) {
            context.progress->looked_at(sequence);
        }
    }
    // Another program's change that is not captured: its content is not the kept item.
    void pass_over(std::uint32_t sequence, std::string_view reason) {
        debug("Clipboard change not captured sequence={} reason={}", sequence, reason);
        mark_seen(sequence);
        kept.reset();
    }

    template <typename... Args>
    void debug(fmt::format_string<Args...> format, Args&&... args) const {
        if (context.log) {
            context.log->debug(format, std::forward<Args>(args)...);
        }
    }
};

// Before either deadline the clipboard is not to be captured.
bool capture_paused(const MonitorContext& context) {
    const SteadyInstant now = Clock::now();
    if (context.pause_deadline && now < *context.pause_deadline->lock()) {
        return true;
    }
    if (context.capture_deadline) {
        const std::optional<SteadyInstant> deadline = *context.capture_deadline->lock();
        if (deadline && now < *deadline) {
            return true;
        }
    }
    return false;
}

// Whether anyone wants the change read: monitoring, or the sync observer.
bool capture_wanted(const MonitorContext& context) {
    return flag_set(context.settings.monitor_on) || flag_set(context.state.sync_capture_enabled);
}

// The source of a change with this number: the clipboard owner's process (else the foreground
// window's) and a token from the capture-started hook; kept as it is when already noted for this
// number.
void note_source(MonitorLoop& loop, std::uint32_t sequence) {
    const MonitorContext& context = loop.context;
    const auto hook = take_hook(context.state.capture_started_hook);
    const CaptureStartedHook run_hook = [&]() -> std::optional<CaptureToken> {
        return hook ? (*hook)() : std::nullopt;
    };
    if (!context.windows) {
        if (!loop.source || loop.source->sequence != sequence) {
            loop.source = ClipboardSource{std::string(), run_hook(), sequence};
        }
        return;
    }
    if (loop.source && loop.source->sequence == sequence) {
        return;
    }
    const SourceDesktop desktop{*context.windows, *context.facts, *context.history,
                                context.own_process};
    std::optional<platform::ClipboardOwner> owner = loop.owner_at(sequence);
    if (owner && !owner->own && owner->process_id != 0 &&
        !clipboard_owner_process_name(desktop, owner)) {
        // A program that forks into the background after taking the clipboard can end while it
        // is named; the desktop asked again names the process that holds its connection.
        owner = context.clipboard->owner();
        loop.sequence_owner = owner;
    }
    note_clipboard_owner_source(desktop, loop.source, sequence, run_hook, owner);
}

// The process name a capture is stored with: the source's, else the foreground window's.
std::string capture_process_name(const MonitorLoop& loop) {
    if (loop.source) {
        return loop.source->process_name;
    }
    const MonitorContext& context = loop.context;
    if (!context.windows) {
        return {};
    }
    const platform::WindowId foreground = context.windows->foreground_window();
    if (foreground == 0) {
        return {};
    }
    const SourceDesktop desktop{*context.windows, *context.facts, *context.history,
                                context.own_process};
    return source_process_key(identify_window_process(desktop, foreground).exe_name);
}

// The builders' context from the settings as they are now.
CaptureContext capture_context(const MonitorLoop& loop) {
    const MonitorContext& context = loop.context;
    return CaptureContext{
        .image_folder = context.image_folder,
        .source_process = capture_process_name(loop),
        .ignore_white_space = flag_set(context.settings.ignore_white_space),
        .record_steps = flag_set(context.settings.record_steps),
        .text_expression = text_of(context.settings.text_expression),
        .services = loop.services,
    };
}

// A headless process reads the whole clipboard in one pass (and only with a source in hand).
Expected<CaptureRead, ClipboardReadAbort> read_whole_capture(const ClipboardReader& reader,
                                                             const MonitorLoop& loop,
                                                             const CaptureContext& capture) {
    CaptureRead result;
    if (!loop.source) {
        return result;
    }
    auto payload = read_clipboard_payload(reader, true, true, loop.source->sequence);
    if (!payload) {
        return std::unexpected(payload.error());
    }
    if (!*payload) {
        return result;
    }
    result.snapshot = std::move((*payload)->snapshot);
    result.sequence = (*payload)->sequence;
    result.observe = true;
    if (flag_set(loop.context.settings.monitor_on) && !result.snapshot.sync_origin) {
        result.record = build_capture_item(result.snapshot, capture);
    }
    return result;
}

// Hands a built capture to the store queue with its source's token (the queue stores it,
// announces it, runs the token and the item-captured hook); a black-listed source or a step
// that is not recorded is dropped here.
void store_capture(MonitorLoop& loop, std::uint32_t sequence, ClipRecord record) {
    MonitorContext& context = loop.context;
    std::optional<CaptureToken> token;
    if (loop.source) {
        token = std::move(loop.source->capture_token);
    }
    loop.source.reset();
    if (is_process_blacklisted(record.source_process_name, text_of(context.settings.black_list))) {
        loop.pass_over(sequence, "black-listed source");
        return;
    }
    if (record.kind == ClipKind::StepClipItem && !flag_set(context.settings.record_steps)) {
        loop.pass_over(sequence, "steps are not recorded");
        return;
    }
    loop.kept = record;
    loop.store.push(std::move(record), std::move(token));
    loop.report_looked_at(sequence);
    loop.last_sequence = sequence;
    loop.run_waited = std::chrono::milliseconds{0};
}

// What the store queue runs with: the monitor's store and settings, and the announcement, token
// and hooks of each stored clip.
CaptureStoreContext capture_store_context(const MonitorContext& context) {
    CaptureStoreContext store{
        .store = context.store,
        .allow_duplicates = context.settings.allow_duplicates,
        .hidden_ids = context.hidden_ids,
        .stored = {},
        .save_failed = [state = context.state] { notify_save_failure(state); },
        .pause = {},
        .bound = context.pending_bound,
        .log = context.log,
    };
    store.stored = [announce = context.announce_clip_changed, state = context.state,
                    last_stored = context.last_stored](ClipRecord stored,
                                                       std::optional<CaptureToken> token) {
        if (last_stored) {
            *last_stored->lock() = stored;
        }
        if (announce) {
            announce(build_clip_changed_payload(std::span<const ClipRecord>(&stored, 1), {}));
        }
        if (token && *token) {
            (*token)();
        }
        run_item_captured_hook(state, std::move(stored));
    };
    if (context.pause) {
        store.pause = [pause = context.pause,
                       signal = context.signal](std::chrono::milliseconds duration) {
            return pause(duration) && !signal->stop_requested();
        };
    }
    return store;
}

// Why a change read from another program gave no item.
std::string_view uncaptured_reason(const ClipboardSnapshot& snapshot,
                                   const MonitorContext& context) {
    if (snapshot.excluded) {
        return "excluded from monitoring by its owner";
    }
    if (snapshot.sync_origin) {
        return "written by the clipboard sync";
    }
    if (!flag_set(context.settings.monitor_on)) {
        return "monitoring off";
    }
    return "nothing it offers makes an item";
}

// The clipboard was left without owner by the change numbered `sequence`: while its content was
// the kept item, the keeper takes the clipboard over with it (the history's own form of it when
// the store kept an earlier equal item, whose files are the ones that stay).
void keep_ownerless_clipboard(MonitorLoop& loop, std::uint32_t sequence) {
    if (!loop.kept) {
        loop.debug("Clipboard left without owner sequence={}: no item to keep", sequence);
        return;
    }
    const auto keeper = take_hook(loop.context.state.clipboard_keeper);
    if (!keeper) {
        return;
    }
    ClipRecord item = *loop.kept;
    if (loop.context.last_stored) {
        const std::optional<ClipRecord> stored = *loop.context.last_stored->lock();
        if (stored && stored->kind == item.kind && stored->content_hash == item.content_hash) {
            item = *stored;
        }
    }
    (*keeper)(item, sequence);
}

// Reads the change in hand as the source's order calls for (a headless process in one pass).
Expected<CaptureRead, ClipboardReadAbort> read_change(const MonitorLoop& loop,
                                                      const ClipboardReader& reader) {
    const MonitorContext& context = loop.context;
    const CaptureContext capture = capture_context(loop);
    if (context.headless && context.headless()) {
        return read_whole_capture(reader, loop, capture);
    }
    const CaptureReadRequest request{
        .source_sequence = loop.source ? std::optional(loop.source->sequence) : std::nullopt,
        .monitor_on = flag_set(context.settings.monitor_on),
        .sync_capture_enabled = flag_set(context.state.sync_capture_enabled),
    };
    return read_and_build_capture(reader, request, capture);
}

// What a read gave: handed to the observer and stored, or noted as seen or passed over.
void finish_read(MonitorLoop& loop, CaptureRead read) {
    MonitorContext& context = loop.context;
    if (read.observe) {
        notify_snapshot_observer(context.state, read.sequence, read.snapshot);
    }
    const std::uint32_t sequence = read.sequence;
    if (read.record) {
        store_capture(loop, sequence, std::move(*read.record));
    } else if (!read.observe) {
        // The program's own content (its writes, its taking of a clipboard left without owner)
        // leaves the kept item as it is.
        loop.mark_seen(sequence);
    } else {
        loop.pass_over(sequence, uncaptured_reason(read.snapshot, loop.context));
    }
}

// Reads the settled change and stores what it gives.
void capture_change(MonitorLoop& loop, const ClipboardReader& reader) {
    Expected<CaptureRead, ClipboardReadAbort> read = read_change(loop, reader);
    if (!read) {
        // Tried again shortly with the same source; a busy read that expected a number moves the
        // source to that number.
        loop.debug("Clipboard capture read failed, tried again in {} ms sequence={} reason={}",
                   kCaptureRetryDelay.count(), loop.source ? loop.source->sequence : 0,
                   read.error().code == kReadAbortChanged ? "the clipboard changed during the read"
                                                          : "the owner did not answer");
        loop.retry_pending = true;
        if (read.error().code == kReadAbortBusyExpected && loop.source) {
            loop.source->sequence = read.error().value;
        }
        // Tried: a write waiting for it waits no longer for an owner that does not answer (or a
        // content already gone).
        loop.report_looked_at(loop.source ? loop.source->sequence : loop.current_sequence());
        return;
    }
    finish_read(loop, std::move(*read));
}

// Another program's change is read the moment it comes, while its owner serves it (a change the
// settle then replaces costs one read more). Not the program's own content, a clipboard without
// owner or a black-listed source; a read that fails leaves the change to the read after the
// settle.
void hold_change_now(MonitorLoop& loop, const ClipboardReader& reader, std::uint32_t sequence) {
    if (loop.held && loop.held->sequence == sequence) {
        return;
    }
    loop.held.reset();
    std::optional<platform::ClipboardOwner> owner = loop.owner_at(sequence);
    if (!owner || owner->own || !loop.source || loop.source->sequence != sequence ||
        is_process_blacklisted(loop.source->process_name,
                               text_of(loop.context.settings.black_list))) {
        return;
    }
    Expected<CaptureRead, ClipboardReadAbort> read = read_change(loop, reader);
    if (!read || read->sequence != sequence) {
        loop.debug("Clipboard change not read at once sequence={} reason={}", sequence,
                   !read && read.error().code == kReadAbortChanged
                       ? "the clipboard changed during the read"
                       : "the owner did not answer");
        return;
    }
    loop.held = HeldCopy{sequence, std::move(owner), std::move(*read)};
}

// Holds the change, then lets a write of the program's own that waits for it go on: what it
// replaces from now on is the held read (stored as the copy it was), or nothing to read.
void hold_change(MonitorLoop& loop, const ClipboardReader& reader, std::uint32_t sequence) {
    hold_change_now(loop, reader, sequence);
    loop.report_looked_at(sequence);
}

// Stores the held copy as the change it was read at, with the source noted for it (the next
// change's source is noted after this).
void store_held(MonitorLoop& loop) {
    CaptureRead read = std::move(loop.held->read);
    loop.held.reset();
    finish_read(loop, std::move(read));
}

// The held copy was replaced by the change numbered `sequence`. Another owner's change is a copy
// of its own, so the held one is stored first; the same owner's is the next step of one copy (an
// application that sets the clipboard several times for one copy), and only its last step is
// kept.
void replace_held(MonitorLoop& loop, std::uint32_t sequence) {
    if (!loop.held || loop.held->sequence == sequence) {
        return;
    }
    if (loop.owner_at(sequence) != loop.held->owner) {
        store_held(loop);
        return;
    }
    loop.debug(
        "Clipboard change not captured sequence={} reason=replaced by sequence={} of the same "
        "owner before it settled",
        loop.held->sequence, sequence);
    loop.held.reset();
}

// Waits until the sequence number stands: 180 ms without a change, or until the run's first
// change has waited kCaptureSettleBound (a clipboard that changes faster than the settle time
// would otherwise never be read); then the content present is read. Each change is held as it
// comes (hold_change), so that another owner's copy replacing it stores it instead of losing it.
// The number it settled on; none when the change is given up (paused, unwanted, or the stop).
std::optional<std::uint32_t> settle_change(MonitorLoop& loop, const ClipboardReader& reader,
                                           std::uint32_t sequence) {
    for (;;) {
        const std::uint32_t remembered = sequence;
        hold_change(loop, reader, sequence);
        std::chrono::milliseconds left =
            std::min(kCaptureSettleTime, kCaptureSettleBound - loop.run_waited);
        if (left.count() <= 0 && loop.context.signal->stop_requested()) {
            return std::nullopt;
        }
        while (left.count() > 0) {
            const std::optional<std::chrono::milliseconds> waited = loop.wait_for_next_change(left);
            if (!waited) {
                return std::nullopt;
            }
            loop.run_waited += *waited;
            left -= *waited;
            if (loop.current_sequence() != remembered) {
                break;
            }
        }
        sequence = loop.current_sequence();
        replace_held(loop, sequence);
        if (capture_paused(loop.context) || !capture_wanted(loop.context)) {
            loop.held.reset();
            loop.pass_over(sequence,
                           capture_paused(loop.context) ? "capture paused" : "monitoring off");
            return std::nullopt;
        }
        note_source(loop, sequence);
        if (sequence == remembered || loop.run_waited >= kCaptureSettleBound) {
            return sequence;
        }
    }
}

// One wake of the loop: the checks of a change, its settling, the black list, then the read
// (none when the change was held as it came).
void run_cycle(MonitorLoop& loop, const ClipboardReader& reader) {
    MonitorContext& context = loop.context;
    const std::uint32_t sequence = loop.current_sequence();
    if (capture_paused(context)) {
        if (sequence != loop.last_sequence) {
            loop.pass_over(sequence, "capture paused");
        } else {
            loop.mark_seen(sequence);
        }
        return;
    }
    if (sequence == 0 || sequence == loop.last_sequence) {
        return;
    }
    if (!capture_wanted(context)) {
        loop.pass_over(sequence, "monitoring off");
        return;
    }
    note_source(loop, sequence);
    const std::optional<std::uint32_t> settled = settle_change(loop, reader, sequence);
    if (!settled) {
        return;
    }
    if (loop.held && loop.held->sequence == *settled) {
        store_held(loop);
        return;
    }
    loop.held.reset();
    if (!loop.clipboard().owner()) {
        keep_ownerless_clipboard(loop, *settled);
        loop.mark_seen(*settled);
        return;
    }
    if (loop.source &&
        is_process_blacklisted(loop.source->process_name, text_of(context.settings.black_list))) {
        loop.pass_over(*settled, "black-listed source");
        return;
    }
    capture_change(loop, reader);
}

void name_monitor_thread() {
    const std::string name(kClipboardMonitorThreadName.substr(0, 15));
    ::pthread_setname_np(::pthread_self(), name.c_str());
}

}  // namespace

ClipboardMonitorState new_clipboard_monitor_state() {
    return ClipboardMonitorState{
        .capture_started_hook = empty_slot<CaptureStartedHook>(),
        .item_captured_hook = empty_slot<ItemCapturedHook>(),
        .snapshot_observer = empty_slot<SnapshotObserver>(),
        .sync_capture_enabled = std::make_shared<std::atomic<bool>>(false),
        .save_failure_notifier = empty_slot<SaveFailureNotifier>(),
        .clipboard_keeper = empty_slot<ClipboardKeeper>(),
        .capture_services = empty_slot<CaptureServices>(),
    };
}

void install_capture_started_hook(const ClipboardMonitorState& state, CaptureStartedHook hook) {
    install(state.capture_started_hook, std::move(hook));
}

void install_item_captured_hook(const ClipboardMonitorState& state, ItemCapturedHook hook) {
    install(state.item_captured_hook, std::move(hook));
}

void install_snapshot_observer(const ClipboardMonitorState& state, SnapshotObserver observer) {
    install(state.snapshot_observer, std::move(observer));
}

void install_save_failure_notifier(const ClipboardMonitorState& state,
                                   SaveFailureNotifier notifier) {
    install(state.save_failure_notifier, std::move(notifier));
}

void install_clipboard_keeper(const ClipboardMonitorState& state, ClipboardKeeper keeper) {
    install(state.clipboard_keeper, std::move(keeper));
}

void install_capture_services(const ClipboardMonitorState& state,
                              std::shared_ptr<const CaptureServices> services) {
    if (state.capture_services) {
        *state.capture_services->lock() = std::move(services);
    }
}

std::optional<CaptureToken> run_capture_started_hook(const ClipboardMonitorState& state) {
    const auto hook = take_hook(state.capture_started_hook);
    return hook ? (*hook)() : std::nullopt;
}

void run_item_captured_hook(const ClipboardMonitorState& state, ClipRecord record) {
    if (const auto hook = take_hook(state.item_captured_hook)) {
        (*hook)(std::move(record));
    }
}

void notify_snapshot_observer(const ClipboardMonitorState& state, std::uint32_t sequence,
                              const ClipboardSnapshot& snapshot) {
    if (const auto observer = take_hook(state.snapshot_observer)) {
        (*observer)(sequence, snapshot);
    }
}

void notify_save_failure(const ClipboardMonitorState& state) {
    if (const auto notifier = take_hook(state.save_failure_notifier)) {
        (*notifier)();
    }
}

void suppress_capture_until(CaptureDeadline& deadline, std::chrono::milliseconds duration) {
    *deadline.lock() = Clock::now() + duration;
}

void CaptureProgress::begin(std::uint32_t sequence) {
    {
        std::lock_guard guard(lock_);
        running_ = true;
        looked_ = sequence;
    }
    changed_.notify_all();
}

void CaptureProgress::end() {
    {
        std::lock_guard guard(lock_);
        running_ = false;
    }
    changed_.notify_all();
}

void CaptureProgress::looked_at(std::uint32_t sequence) {
    {
        std::lock_guard guard(lock_);
        looked_ = sequence;
    }
    changed_.notify_all();
}

bool CaptureProgress::wait_for_look(const std::function<std::uint32_t()>& current,
                                    SteadyInstant deadline) {
    std::unique_lock guard(lock_);
    return changed_.wait_until(guard, deadline, [&] { return !running_ || looked_ == current(); });
}

void wait_for_capture_before_write(CaptureProgress& progress, platform::Clipboard& clipboard,
                                   std::chrono::milliseconds bound) {
    const SteadyInstant deadline = Clock::now() + bound;
    (void)clipboard.sequence_number_synced();
    const std::optional<platform::ClipboardOwner> owner = clipboard.owner();
    if (!owner || owner->own) {
        return;
    }
    (void)progress.wait_for_look([&] { return clipboard.sequence_number(); }, deadline);
}

void ClipboardMonitorSignal::notify_change() {
    {
        std::lock_guard guard(lock_);
        ++changes_;
    }
    wake_.notify_all();
}

void ClipboardMonitorSignal::request_stop() {
    {
        std::lock_guard guard(lock_);
        stop_ = true;
    }
    wake_.notify_all();
}

bool ClipboardMonitorSignal::stop_requested() const {
    std::lock_guard guard(lock_);
    return stop_;
}

bool ClipboardMonitorSignal::wait_for_change() {
    std::unique_lock guard(lock_);
    wake_.wait(guard, [&] { return stop_ || changes_ != changes_seen_; });
    changes_seen_ = changes_;
    return !stop_;
}

bool ClipboardMonitorSignal::wait_for_change_within(std::chrono::milliseconds duration) {
    std::unique_lock guard(lock_);
    wake_.wait_for(guard, duration, [&] { return stop_ || changes_ != changes_seen_; });
    changes_seen_ = changes_;
    return !stop_;
}

bool ClipboardMonitorSignal::wait_for(std::chrono::milliseconds duration) {
    std::unique_lock guard(lock_);
    wake_.wait_for(guard, duration, [&] { return stop_; });
    return !stop_;
}

void run_clipboard_monitor(MonitorContext context, CaptureStoreQueue& store) {
    if ((context.headless && context.headless()) || !context.clipboard || !context.store) {
        return;
    }
    const std::shared_ptr<ClipboardMonitorSignal> signal = context.signal;
    // Subscribed before the first number is read, so that no change falls between the two.
    const std::unique_ptr<platform::ClipboardSubscription> subscription =
        context.clipboard->subscribe([signal](std::uint32_t) { signal->notify_change(); });
    MonitorLoop loop{context, store};
    loop.last_sequence = loop.current_sequence();
    if (context.progress) {
        context.progress->begin(loop.last_sequence);
    }
    const ClipboardReader reader{
        .clipboard = loop.clipboard(),
        .services = loop.services,
        .pause = [&loop](std::chrono::milliseconds duration) { (void)loop.pause(duration); },
    };
    while (!signal->stop_requested()) {
        if (loop.retry_pending) {
            loop.retry_pending = false;
            if (!loop.pause(kCaptureRetryDelay)) {
                break;
            }
            loop.run_waited += kCaptureRetryDelay;
        } else if (!signal->wait_for_change()) {
            break;
        }
        run_cycle(loop, reader);
    }
    if (context.progress) {
        context.progress->end();
    }
    // Nothing is captured any more: what waits for the store gets its last attempt now, while
    // the hooks are still installed.
    store.finish();
}

ClipboardMonitorHandle::ClipboardMonitorHandle(std::shared_ptr<ClipboardMonitorSignal> signal,
                                               std::thread thread,
                                               std::shared_ptr<CaptureStoreQueue> store)
    : signal_(std::move(signal)), store_(std::move(store)), thread_(std::move(thread)) {}

void ClipboardMonitorHandle::request_store_flush(CaptureFlushReply reply) {
    if (store_) {
        store_->request_flush(std::move(reply));
    } else if (reply) {
        reply({});
    }
}

ClipboardMonitorHandle::~ClipboardMonitorHandle() {
    stop();
}

void ClipboardMonitorHandle::request_stop() {
    signal_->request_stop();
}

bool ClipboardMonitorHandle::stop_requested() const {
    return signal_->stop_requested();
}

void ClipboardMonitorHandle::stop() {
    request_stop();
    std::lock_guard guard(join_lock_);
    if (!thread_.joinable()) {
        return;
    }
    const std::thread::id current = std::this_thread::get_id();
    if (thread_.get_id() == current || (store_ && store_->thread_id() == current)) {
        // A hook that stops the monitor cannot wait for itself: on the store thread the capture
        // thread would wait for the store thread in turn.
        thread_.detach();
        return;
    }
    thread_.join();
}

std::shared_ptr<ClipboardMonitorHandle> spawn_clipboard_monitor(MonitorContext context) {
    std::shared_ptr<ClipboardMonitorSignal> signal = context.signal;
    const std::shared_ptr<spdlog::logger> log = context.log;
    auto store = std::make_shared<CaptureStoreQueue>(capture_store_context(context));
    std::thread thread;
    try {
        thread = std::thread([context = std::move(context), store]() mutable {
            name_monitor_thread();
            run_clipboard_monitor(std::move(context), *store);
        });
    } catch (const std::system_error& error) {
        if (log) {
            log->error("Clipboard monitor thread not started error={}", error.what());
        }
    }
    return std::make_shared<ClipboardMonitorHandle>(std::move(signal), std::move(thread),
                                                    std::move(store));
}

}  // namespace qm
