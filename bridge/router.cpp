#include "bridge/router.h"
