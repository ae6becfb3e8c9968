#include "http/loopback/preset_routes.h"
