#include "ui/app/tray.h"
