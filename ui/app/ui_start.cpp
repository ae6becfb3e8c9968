#include "ui/app/ui_start.h"
