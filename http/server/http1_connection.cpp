#include "http/server/http1_connection.h"
