// The busy test of the "dataLocation" page that the window's guards ask.

#include "ui/settings/settings_window.h"

namespace qm {

bool settings_data_page_busy(const SettingsDataPage* page, const uikit::App& app) {
    return page != nullptr && (page->path_input_composing(app) || page->folder_choice_open() ||
                               page->data_operation_running());
}

}  // namespace qm
