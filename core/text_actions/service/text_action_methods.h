#pragma once
// The host's text-action list as the router's methods and the text-actions page reach it: the
// catalogue over the list, and the upsert and delete that change a copy of it, write the whole
// copy to TextActionData.json and only then put the copy in the host's place. Writes hold the
// host's settings write lock for their whole run, so two of them never work on copies of the
// same list; the host-state lock is held only to copy the list and the path and to swap the
// list in.

#include "core/util/json.h"
#include "core/util/operation_error.h"

namespace qm {

struct HostCore;

// The catalogue over the host's current list (read under the host-state lock); never fails.
Json get_text_actions_catalog(const HostCore& host);

// Adds or replaces one action from the request (its rules: upsert_text_action) and answers the
// stored action's view. Null params fail with "Request body is required."; a refused request or
// a failed write fails with its text and leaves the host's list and the file as they were.
OperationResult<Json> upsert_host_text_action(const HostCore& host, const Json& params);

// Deletes the action named by the string "id", else "Id", of the params (empty when params is
// no object or the member no string) and answers {"ok": true}; "Text action not found." (not
// found) when the id names no action. A failed write fails with its text and changes nothing.
OperationResult<Json> delete_host_text_action(const HostCore& host, const Json& params);

}  // namespace qm
