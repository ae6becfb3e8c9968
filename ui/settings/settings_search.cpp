#include "ui/settings/settings_search.h"
