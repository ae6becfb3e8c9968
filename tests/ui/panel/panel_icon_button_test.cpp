#include "ui/panel/panel_icon_button.h"
