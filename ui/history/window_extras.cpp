#include "ui/history/window_extras.h"
