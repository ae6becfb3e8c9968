#include "ui/settings/settings_leave.h"
