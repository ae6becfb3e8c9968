#include "ui/panel/panel_window.h"
