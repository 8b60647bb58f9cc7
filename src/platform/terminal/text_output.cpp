// Standard output for the commands that print and take no terminal: what
// it is, which character set the locale has, and terminfo's strings for
// emphasis; and terminfo's description of the terminal that the back end
// takes. Only terminfo is used, never curses' screens.
// platform.h first: term.h defines macros (buttons, columns) that would
// rewrite its declarations.
#include "platform/platform.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal_logic.h"

#include <curses.h>
#include <langinfo.h>
#include <term.h>
#include <unistd.h>

#include <clocale>
#include <cstring>

int platform_stdout_is_terminal() { return isatty(STDOUT_FILENO) ? 1 : 0; }

int platform_locale_utf8() {
  setlocale(LC_CTYPE, "");
  return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0 ? 1 : 0;
}

int platform_terminal_string(const char* capability, int parameter, char* out, int capacity) {
  if (capacity <= 0) return 0;
  out[0] = '\0';
  static int state;  // 0 not tried, 1 set up, -1 no terminal description
  if (state == 0) state = term_description_read(nullptr, STDOUT_FILENO) ? 1 : -1;
  if (state < 0) return 0;
  char* value = tigetstr(capability);
  if (value == nullptr || value == (char*)-1) return 0;
  const char* text = parameter >= 0 ? tiparm(value, parameter) : value;
  if (text == nullptr) return 0;
  // The strings go out among the text, not through curses: a delay
  // written into them would be shown as it stands.
  return terminal_without_padding(text, out, capacity);
}

int term_description_read(const char* type, int fd) {
  term_description_drop();
  int error = 0;
  // With a place for the error terminfo says nothing on the terminal.
  return setupterm(type, fd, &error) == OK ? 1 : 0;
}

void term_description_drop() {
  // Deleting the current description leaves none current.
  if (cur_term != nullptr) del_curterm(cur_term);
}
