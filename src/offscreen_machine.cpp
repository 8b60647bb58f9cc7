// The tools' machine over the offscreen back end.
#include "offscreen_machine.h"

#include "core/core.h"
#include "input/input.h"
#include "platform/offscreen/offscreen.h"

namespace {

// The reader's one buffer, whole: the tools read every topic as the
// program reads it with the most memory it takes.
char topic_buffer[TOPIC_BUFFER_MAX];

}  // namespace

void offscreen_machine() {
  offscreen_reset();
  reset_rooms();
  take_screen();
  idle_countdown = saver_timeout;
  topic_text.text_buffer = topic_buffer;
  topic_text.buffer_size = TOPIC_BUFFER_MAX;
}
