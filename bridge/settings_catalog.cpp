#include "bridge/settings_catalog.h"
