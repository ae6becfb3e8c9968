#include "http/loopback/event_stream_route.h"
