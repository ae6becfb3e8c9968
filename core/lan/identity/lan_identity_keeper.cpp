#include "core/lan/identity/lan_identity_keeper.h"

#include <utility>

namespace qm {

LanIdentityKeeper::LanIdentityKeeper(std::filesystem::path identity_path,
                                     LanIdentityOptions options, Ready on_ready)
    : identity_path_(std::move(identity_path)),
      options_(std::move(options)),
      on_ready_(std::move(on_ready)) {}

LanIdentityKeeper::LanIdentityKeeper(LocalLanIdentity identity) : identity_(std::move(identity)) {
    std::call_once(once_, [] {});
    ready_.store(true, std::memory_order_release);
}

const LocalLanIdentity& LanIdentityKeeper::identity() const {
    std::call_once(once_, [this] { load(); });
    return identity_;
}

void LanIdentityKeeper::load() const {
    const auto started = std::chrono::steady_clock::now();
    auto loaded = load_or_create_lan_identity(identity_path_, options_);
    if (loaded) {
        identity_ = std::move(*loaded);
    }
    // A key that could not be made leaves the identity empty: the run goes on without one.
    ready_.store(true, std::memory_order_release);
    if (on_ready_) {
        on_ready_(std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started));
    }
}

}  // namespace qm
