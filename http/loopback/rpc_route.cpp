#include "http/loopback/rpc_route.h"
