#include "http/server/http_server.h"
