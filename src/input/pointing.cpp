// STUB: replaced by the owner of this file.
#include "input/input.h"
TopicNumber point_at_topic() { escape_flag = 1; return 27; }
