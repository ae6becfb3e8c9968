#include "ui/app/qa_task.h"
