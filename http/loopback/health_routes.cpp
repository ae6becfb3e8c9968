#include "http/loopback/health_routes.h"
