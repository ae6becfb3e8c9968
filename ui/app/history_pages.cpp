#include "ui/app/history_pages.h"
