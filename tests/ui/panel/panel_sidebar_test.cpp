#include "ui/panel/panel_sidebar.h"
