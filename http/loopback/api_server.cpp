#include "http/loopback/api_server.h"
