#pragma once
// The formats a window takes from a drop, as MIME types, and the copy of a dropped drag's data
// into a NativeDropRecord within the byte budgets. The probe looks only at what is offered;
// the reading asks the source for the bytes and runs only inside the drop.

#include <string>
#include <vector>

#include "core/drop/native_drop_record.h"
#include "core/util/expected.h"
#include "uikit/drag_drop.h"

namespace qm {

// The accepted formats among `offered`, in probe order; empty when the drag is not acceptable.
// Reads no data.
std::vector<std::string> probe_drop_formats(const std::vector<std::string>& offered);

// Copies the accepted formats of the drop into a record, within the budgets; the error text of
// the first failed read, parse or budget check. Inside the drop callback only.
Expected<NativeDropRecord, std::string> read_native_drop_record(uikit::DropDataReader& data);

}  // namespace qm
