#include "ui/settings/settings_undo.h"
