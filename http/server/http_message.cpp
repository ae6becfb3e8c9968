#include "http/server/http_message.h"
