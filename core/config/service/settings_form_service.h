#pragma once
// The settings form service: the form of one configuration id built from the records the host
// holds now, and the update that merges a form's values into every file the id covers, writes
// them as one all-or-nothing batch, replaces the live records, runs the id's side effects
// (hotkeys, start-up registration, administrator mode, data location, panel refresh) and
// answers with the fresh form. Requests are {"configId": id, "values": {...}}.

#include <string>

#include "core/util/json.h"
#include "core/util/operation_error.h"

namespace qm {

struct HostCore;

// The canonical configuration id of a request: its "configId" text, trimmed; a request that is
// not an object, a missing or non-text id, or a blank one fails with "configId is required.",
// an id the parser does not know with NotFound "Unknown config id: " followed by the id.
OperationResult<std::string> resolve_form_config_id(const Json& request);

// Method settings.form.get: the form of the request's id (for "dataLocation" with the
// configured data folder), in the current UI language. Does not take settings_write_lock.
OperationResult<Json> get_settings_form(const HostCore& core, const Json& request);

// Method settings.form.update: applies the request's "values" to the id's records under
// settings_write_lock and answers with the id's fresh form, whose "messages" report hotkey
// registrations and the data-location outcome. A failed write changes nothing live. The values
// are checked before the lock is taken; a new clipboard-change action id is asked of the ready
// launcher then (up to 2 s), and refused when the launcher has no action of it.
OperationResult<Json> update_settings_form(const HostCore& core, const Json& request);

}  // namespace qm
