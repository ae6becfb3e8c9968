#include "core/host/service/start/start_services.h"

#include <utility>

#include <spdlog/logger.h>

#include "core/util/expected.h"

namespace qm {

namespace {

using StopFlag = std::shared_ptr<std::atomic<bool>>;

// The start-up log of a step whose service this process does not have.
class SkippedSteps {
public:
    explicit SkippedSteps(std::shared_ptr<spdlog::logger> log) : log_(std::move(log)) {}

    void skip(std::string_view step) const {
        if (log_) {
            log_->debug("Host start step skipped: {} is not installed in this process", step);
        }
    }

private:
    std::shared_ptr<spdlog::logger> log_;
};

class UnavailableFavoriteDragJournal final : public FavoriteDragJournal {
public:
    explicit UnavailableFavoriteDragJournal(SkippedSteps steps) : steps_(std::move(steps)) {}

    std::optional<std::filesystem::path> find_journal(const std::filesystem::path&) const override {
        steps_.skip("favorites drag journal recovery");
        return std::nullopt;
    }
    Expected<void, std::string> recover_journal(StoreConnection&, const DataLayout&,
                                                const std::filesystem::path&,
                                                FavorSettings&) const override {
        return {};
    }

private:
    SkippedSteps steps_;
};

class UnavailableClipboardMonitor final : public ClipboardMonitor {
public:
    explicit UnavailableClipboardMonitor(SkippedSteps steps) : steps_(std::move(steps)) {}

    std::shared_ptr<ClipboardMonitorHandle> spawn(const ClipboardMonitorStart&) const override {
        steps_.skip("the clipboard monitor");
        return nullptr;
    }
    void install_capture_callbacks(const HostCore&) const override {
        steps_.skip("the clipboard monitor callbacks");
    }

private:
    SkippedSteps steps_;
};

class UnavailableExplorerTracking final : public ExplorerTracking {
public:
    explicit UnavailableExplorerTracking(SkippedSteps steps) : steps_(std::move(steps)) {}

    StopFlag start(SharedStore, ReopenHistoryHandles) const override {
        steps_.skip("Explorer tracking");
        return nullptr;
    }

private:
    SkippedSteps steps_;
};

class UnavailableLanStart final : public LanStart {
public:
    explicit UnavailableLanStart(SkippedSteps steps) : steps_(std::move(steps)) {}

    std::shared_ptr<const LanIdentityKeeper> load_identity(const DataLayout&) const override {
        steps_.skip("the LAN identity");
        return nullptr;
    }
    Expected<std::shared_ptr<Guarded<LanState>>, std::string> load_state(
        const DataLayout&, std::string_view,
        std::shared_ptr<const LanIdentityKeeper>) const override {
        steps_.skip("the LAN state");
        return nullptr;
    }
    Expected<std::shared_ptr<ClipboardSyncState>, std::string> load_sync_state(
        const DataLayout&, Guarded<LanState>&) const override {
        steps_.skip("the phone-sync state");
        return nullptr;
    }
    std::shared_ptr<LanOutboxThread> start_outbox(const LanContext&,
                                                  LanOutboxReceiver) const override {
        steps_.skip("the LAN outbox");
        return nullptr;
    }
    void start_identity_making(const LanContext&) const override {
        steps_.skip("the LAN identity's making");
    }

private:
    SkippedSteps steps_;
};

class UnavailableInputThreads final : public InputThreads {
public:
    explicit UnavailableInputThreads(SkippedSteps steps) : steps_(std::move(steps)) {}

    void start_hooks_thread(const HostCore&) const override {
        steps_.skip("the low-level hooks thread");
    }
    std::shared_ptr<HotkeyThreadHandle> start_hotkey_thread(
        const HostCore&, std::function<void(std::int32_t)>) const override {
        steps_.skip("the global hotkey thread");
        return nullptr;
    }

private:
    SkippedSteps steps_;
};

class UnavailableDesktopRegistration final : public DesktopRegistration {
public:
    explicit UnavailableDesktopRegistration(SkippedSteps steps) : steps_(std::move(steps)) {}

    void restore_win_v_takeover(bool) const override { steps_.skip("the Win+V takeover"); }
    void sync_startup_registration(bool) const override {
        steps_.skip("the start-at-sign-in registration");
    }

private:
    SkippedSteps steps_;
};

}  // namespace

ClipboardMonitor::~ClipboardMonitor() = default;
ExplorerTracking::~ExplorerTracking() = default;
LanStart::~LanStart() = default;
InputThreads::~InputThreads() = default;
DesktopRegistration::~DesktopRegistration() = default;

HostStartServices unavailable_start_services(const std::shared_ptr<spdlog::logger>& log) {
    const SkippedSteps steps(log);
    return HostStartServices{
        .favorite_drag_journal = std::make_shared<const UnavailableFavoriteDragJournal>(steps),
        .clipboard_monitor = std::make_shared<const UnavailableClipboardMonitor>(steps),
        .explorer_tracking = std::make_shared<const UnavailableExplorerTracking>(steps),
        .lan = std::make_shared<const UnavailableLanStart>(steps),
        .input_threads = std::make_shared<const UnavailableInputThreads>(steps),
        .desktop_registration = std::make_shared<const UnavailableDesktopRegistration>(steps),
    };
}

}  // namespace qm
