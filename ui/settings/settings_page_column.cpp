#include "ui/settings/settings_window_render.h"
