#include "ui/settings/settings_write_queue.h"
