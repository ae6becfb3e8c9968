#include "ui/preview/preview_fixture.h"
