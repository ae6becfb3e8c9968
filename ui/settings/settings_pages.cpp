#include "ui/settings/settings_pages.h"
