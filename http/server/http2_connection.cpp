#include "http/server/http2_connection.h"
