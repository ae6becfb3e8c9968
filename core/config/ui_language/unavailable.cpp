#include "core/config/ui_language/unavailable.h"

#include "core/config/ui_language/process_ui_language.h"

namespace qm {

std::string operation_unavailable_message(std::string_view operation) {
    if (process_ui_is_chinese()) {
        return "此进程中没有" + std::string(operation) + "。";
    }
    return std::string(operation) + " is not available in this process.";
}

}  // namespace qm
