#include "bridge/host_ping.h"
