#pragma once
// The history window's host operations in the process: each typed operation builds the params
// object the host's operation reads and calls that operation directly (the one the router's
// method of the same action calls), with its failure as the failure's text; and the
// sequential-paste preview's host, over the host's preview operations.

#include <memory>

#include "core/host/host_handle.h"
#include "ui/sequential_paste_preview/sequential_paste_panel_host.h"
#include "ui/history/action_bodies.h"
#include "ui/history/history_host_operations.h"

namespace qm {

// The operations of `host` as the history window's item edits and pin-tool probe call them;
// built once by the composition.
std::shared_ptr<const HistoryHostOperations> core_history_host_operations(const HostCore& host);

// The core operations of the history window's selection edits and clipboard and shell actions,
// bound to `host`; built once by the composition.
std::shared_ptr<const HistoryItemOperations> core_history_item_operations(const HostCore& host);

// What the sequential-paste preview panel asks of `host`: its rows are the host's preview of
// the panel's request, read as the router's method reads them.
std::shared_ptr<const SequentialPastePanelHost> core_sequential_paste_panel_host(const HostCore& host);

}  // namespace qm
