// The topic viewer: shows the loaded topic full-screen, scrolls it by line
// and by page, and hands control back to the main loop with a navigation
// result.
#include "input/input.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "topic/topic.h"

TopicNumber current_topic, shown_topic;
int16_t top_line, bottom_line;
int16_t view_start_line = -1;
// The screen's size when the viewer last drew it (0: not yet).
int16_t viewed_columns, viewed_rows;

void viewer_reset() {
  current_topic = shown_topic = 0;
  top_line = bottom_line = 0;
  view_start_line = -1;
  viewed_columns = viewed_rows = 0;
}

namespace {

// What the viewer does after a key: redraw the page, redraw the percentage
// only, or just wait for the next input.
enum Then : uint8_t { THEN_PAGE, THEN_PERCENT, THEN_WAIT };

// Returns the number of lines a page key moves, which is also the row of the
// last text row.
int16_t page_step() { return static_cast<int16_t>(screen_rows - 2); }

// The first page: line 0 at the top, as far down as the topic goes. With no
// lines (last_line -1) the range is empty and nothing is drawn.
void first_page(int16_t last, int16_t step) {
  top_line = 0;
  bottom_line = last < step ? last : step;
}

// Draws one topic line at column 1 of a text row, in the normal attribute;
// a line wider than the screen is cut at its right edge.
void draw_line(int16_t index, int16_t row) { write_markup_cut(PAGE_COLUMN, row, topic_text.lines[index]); }

}  // namespace

// The page from top_line as far as a page of step lines reaches, kept on
// the topic as End keeps it: on a screen that has grown (or shrunk) the
// same first line is shown, unless the topic ends above the last row.
void keep_page(int16_t last, int16_t step) {
  if (top_line < 0) top_line = 0;
  bottom_line = static_cast<int16_t>(top_line + step);
  if (bottom_line > last) {
    bottom_line = last;
    top_line = last - step < 0 ? 0 : static_cast<int16_t>(last - step);
  }
}

// Clears the text window in TEXT and draws lines first..last from row 0,
// then blanks the message field and draws the set and topic item.
void draw_page(int16_t first, int16_t last) {
  console_set_attribute(slot_attribute(TEXT));
  console_clear();
  current_attribute = slot_attribute(TEXT);
  highlight_attribute = slot_attribute(HIGH);
  for (int16_t index = first; index <= last; ++index) draw_line(index, static_cast<int16_t>(index - first));
  blank_field(MESSAGE_COLUMN, status_row, MESSAGE_FIELD);
  draw_set_and_topic();
}

// Shows the loaded topic, from its first line or, with keep_position
// nonzero, where it was left. Returns VIEW_PREVIOUS or VIEW_NEXT for Left
// and Right, VIEW_POINTED once pointing has stored a number in
// current_topic, VIEW_FIND for '/' and F3, VIEW_MENU for Esc, and
// VIEW_RESIZED when the screen's display has a new size, for the caller to
// take. Leaves the console window on the text window.
uint8_t view_topic(uint16_t keep_position) {
  console_set_window(1, 1, screen_columns, screen_rows);
  console_set_attribute(slot_attribute(HIGH));
  console_clear();
  // On a screen of a new size the clock comes with the status row.
  if (viewed_columns != 0 && (viewed_columns != screen_columns || viewed_rows != screen_rows)) draw_clock_now();
  viewed_columns = screen_columns;
  viewed_rows = screen_rows;
  // Line insertion and deletion act at the cursor's row: keep it on the
  // top row of the text window.
  console_set_window(1, 1, screen_columns, static_cast<int16_t>(screen_rows - 1));
  console_goto(1, 1);

  const int16_t last = topic_text.last_line;
  const int16_t step = page_step();
  if (keep_position != 0) {
    keep_page(last, step);
  } else if (view_start_line >= 0) {
    top_line = view_start_line;  // the page at the line Find found
    keep_page(last, step);
  } else {
    first_page(last, step);
  }
  view_start_line = -1;

  Then then = THEN_PAGE;
  for (;;) {
    if (then == THEN_PAGE) draw_page(top_line, bottom_line);
    if (then != THEN_WAIT) draw_percentage(bottom_line);

    resize_ends_wait = 1;
    KeyCode key = wait_input();
    resize_ends_wait = 0;
    if (key == KEY_RESIZED) return VIEW_RESIZED;
    then = THEN_PERCENT;
    switch (key) {
      case KEY_HOME:
        first_page(last, step);
        then = THEN_PAGE;
        break;
      case KEY_UP:
        if (top_line > 0) {
          --top_line;
          --bottom_line;
          console_insert_line();
          draw_line(top_line, 0);
        }
        break;
      case KEY_PGUP:
        top_line = static_cast<int16_t>(top_line - step);
        bottom_line = static_cast<int16_t>(bottom_line - step);
        if (top_line < 0) first_page(last, step);
        then = THEN_PAGE;
        break;
      case FIND_CHARACTER:
      case KEY_F3:
        return VIEW_FIND;
      case KEY_LEFT:
        return VIEW_PREVIOUS;
      case KEY_RIGHT:
        return VIEW_NEXT;
      case KEY_END:
        bottom_line = last;
        top_line = last - step < 0 ? 0 : static_cast<int16_t>(last - step);
        then = THEN_PAGE;
        break;
      case KEY_DOWN:
        if (bottom_line < last) {
          ++top_line;
          ++bottom_line;
          console_delete_line();
          draw_line(bottom_line, step);
        }
        break;
      case KEY_PGDN:
        top_line = static_cast<int16_t>(top_line + step);
        bottom_line = static_cast<int16_t>(bottom_line + step);
        if (bottom_line > last) {
          bottom_line = last;
          top_line = last - step < 0 ? 0 : static_cast<int16_t>(last - step);
        }
        then = THEN_PAGE;
        break;
      default:
        if ((key & 0xFF) == 0) break;  // other extended keys: nothing
        if ((key & 0xFF) == KEY_ESC) return VIEW_MENU;
        if ((key & 0xFF) == KEY_ENTER) {
          current_topic = point_at_topic();
          if (!escape_flag) return VIEW_POINTED;
          // Cancelled, or no mouse: the same topic, the same page.
          current_topic = shown_topic;
        }
        then = THEN_WAIT;
        break;
    }
  }
}
