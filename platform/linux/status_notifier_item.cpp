#include "platform/linux/status_notifier_item.h"
