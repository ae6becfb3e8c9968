#include "ui/app/process_logging.h"
