#include "ui/history/host_tick.h"
