#include "ui/settings/settings_window_leave.h"
