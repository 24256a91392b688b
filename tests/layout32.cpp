// Compiled with 32-bit pointers by the test suite: the shared record layouts
// must hold there as well.
#include "colors/color_classes.h"
#include "core/raw_bitmap.h"
#include "glue/console_image.h"
#include "glue/plugin_api.h"
#include "runtime/task_record.h"
static_assert(sizeof(void*) == 4, "this check is compiled with 32-bit pointers");
