// Placeholder definitions of the settings window's operations while they are being built: each
// builder deletes the definitions of the functions it implements; the file goes once it is empty.
#include <cstdlib>
#include "ui/settings/settings_pages.h"
#include "ui/settings/settings_window.h"
#include "ui/settings/settings_search.h"
#include "ui/settings/settings_window_search.h"
#include "ui/settings/settings_leave.h"
#include "ui/settings/settings_window_leave.h"
#include "ui/settings/settings_undo.h"
#include "ui/settings/settings_window_render.h"
#include "uikit/div.h"
#pragma GCC diagnostic ignored "-Wunused-parameter"
namespace qm {



}  // namespace qm
