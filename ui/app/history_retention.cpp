#include "ui/app/history_retention.h"
