#pragma once
// The data page's state inside ManagementPage (data location report, path input, its flags and
// confirmations, clearing) and the two steps of the page view that reach it: the data-location
// load and the reset of its transient state on a page switch.

#include <cstdint>

#include "core/util/json.h"
#include "uikit/app.h"

namespace qm {

struct ManagementPage;

struct ManagementDataState {
    // The last data-location report; null until the first load ends.
    Json data_location;
    bool confirm_reset = false;
};

// Starts the data-location load of generation `generation` (the page's load_generation after
// refresh_data_location bumped it); its result (data-location report, runtime status) is applied
// only while the generation is unchanged, and clears `loading`.
void start_data_location_load(ManagementPage& page, std::uint64_t generation,
                              uikit::Context<ManagementPage>& cx);

// A page switch: confirmations closed (confirm_clear to none, confirm_reset off).
void reset_data_page_transients(ManagementPage& page);

}  // namespace qm
