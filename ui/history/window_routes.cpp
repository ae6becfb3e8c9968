#include "ui/history/window_routes.h"
