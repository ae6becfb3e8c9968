#include "bridge/method_table.h"
