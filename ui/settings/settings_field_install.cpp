#include "ui/settings/settings_field_install.h"
