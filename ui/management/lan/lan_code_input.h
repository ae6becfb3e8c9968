#pragma once
// One pairing-code field of the LAN page's devices drawer: the single-line input and the
// subscription that brings its events to the page. Both live exactly as long as the peer list
// names the device (sync_pairing_code_inputs).

#include "ui/widgets/search_input.h"
#include "uikit/entity.h"

namespace qm {

struct LanCodeInput {
    uikit::Entity<widgets::SearchInput> input;
    uikit::Subscription subscription;
};

}  // namespace qm
