#include "core/runtime/host_event_bridge.h"
