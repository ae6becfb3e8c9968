#include "ui/settings/settings_window_search.h"
