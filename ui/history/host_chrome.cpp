#include "ui/history/host_chrome.h"
