#include "core/shell/service/shell_process.h"

#include "core/config/ui_language/process_ui_language.h"
#include "core/host/process_mode.h"
#include "core/shell/context/shell_context.h"
#include "platform/api/platform.h"

namespace qm {

bool shell_is_headless(const ShellContext& shell) {
    return shell.process_mode && shell.process_mode->is_headless_mode();
}

bool shell_ui_language_is_chinese(const ShellContext& shell) {
    return ui_language_is_chinese(process_ui_language(), shell.platform->system.get());
}

}  // namespace qm
