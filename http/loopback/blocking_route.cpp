#include "http/loopback/blocking_route.h"
