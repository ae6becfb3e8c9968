#include "core/lan/identity/lan_identity_keeper.h"

#include <utility>

#include "core/util/named_thread.h"

namespace qm {

LanIdentityKeeper::LanIdentityKeeper(std::filesystem::path identity_path,
                                     LanIdentityOptions options, Ready on_ready, Make make)
    : identity_path_(std::move(identity_path)),
      options_(std::move(options)),
      on_ready_(std::move(on_ready)),
      make_(make ? std::move(make) : Make(load_or_create_lan_identity)) {}

LanIdentityKeeper::LanIdentityKeeper(LocalLanIdentity identity) : identity_(std::move(identity)) {
    std::call_once(once_, [] {});
    ready_.store(true, std::memory_order_release);
}

LanIdentityKeeper::~LanIdentityKeeper() {
    // The thread reads and writes this keeper; the last owner waits for it to end.
    if (background_.joinable()) {
        background_.join();
    }
}

const LocalLanIdentity& LanIdentityKeeper::identity() const {
    std::call_once(once_, [this] { load(); });
    return identity_;
}

void LanIdentityKeeper::make_in_background() const {
    if (ready()) {
        return;
    }
    std::call_once(background_once_, [this] {
        auto started = start_named_thread("lan-identity", [this] { (void)identity(); });
        // Without a thread the first caller makes it, as when none was started.
        if (started) {
            background_ = std::move(*started);
        }
    });
}

void LanIdentityKeeper::load() const {
    const auto started = std::chrono::steady_clock::now();
    auto loaded = make_(identity_path_, options_);
    if (loaded) {
        identity_ = std::move(*loaded);
    }
    // A key that could not be made leaves the identity empty: the run goes on without one.
    ready_.store(true, std::memory_order_release);
    ready_.notify_all();
    if (on_ready_) {
        on_ready_(std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started));
    }
}

}  // namespace qm
