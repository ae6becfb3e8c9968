#include "ui/drag_drop/drop_formats.h"

namespace qm {

std::vector<std::string> probe_drop_formats(const std::vector<std::string>&) {
    return {};
}

Expected<NativeDropRecord, std::string> read_native_drop_record(uikit::DropDataReader&) {
    return std::unexpected(std::string("Reading dropped formats is not built yet."));
}

}  // namespace qm
