#include "http/loopback/api_router.h"
