#include "core/clipboard/history_clear/history_clear.h"
