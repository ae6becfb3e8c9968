#include "ui/settings/settings_form_refresh.h"
