#include "ui/settings/settings_window.h"
