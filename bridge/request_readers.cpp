#include "bridge/request_readers.h"
