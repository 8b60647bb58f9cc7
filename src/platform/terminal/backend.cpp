// The terminal back end's life cycle: taking the terminal from the shell
// and giving it back, the signals, the tick clock and the program's path.
// platform_stop is written as the mirror image of platform_start. The
// terminal is driven by terminfo's strings and the terminal's modes alone:
// curses' screens are never started.
#include <curses.h>  // terminfo's tigetstr, tigetnum, tigetflag, tiparm
#include <fcntl.h>
#include <langinfo.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/backend.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal_logic.h"
#include "platform/visible_text.h"

int term_active;
int term_rows, term_columns;
volatile sig_atomic_t term_gone;
volatile sig_atomic_t term_resized;
volatile sig_atomic_t term_suspend_requested;
volatile sig_atomic_t term_continued;
int term_mouse_enabled;
int term_mouse_motion;
int term_utf8;
int term_colours;
uint32_t term_escape_delay_ms = ESCAPE_DELAY_MS;

namespace {

constexpr int CELLS_MAX = (int)(VIDEO_SEGMENT_BYTES / 2);
constexpr long NANOSECONDS = 1000000000L;
constexpr uint64_t TICK_UNIT_SHIFT = 16;  // one tick = 65536 units of 1/1193182 s
constexpr char MOUSE_ON[] = "\033[?1003h\033[?1006h";
constexpr char MOUSE_OFF[] = "\033[?1006l\033[?1003l";
constexpr char CLEAR_SCREEN[] = "\033[H\033[2J";
constexpr char LINE_END[] = "\r\n";
constexpr uint8_t NORMAL_ATTRIBUTE = 0x07;
constexpr int COLOURS_MIN = 8;
constexpr int SEQUENCE_MAX = 256;
constexpr int PATH_MAX_BYTES = HOST_PATH_MAX;
// The closing screen and what goes before it are gathered into writes of
// this size.
constexpr int BATCH_BYTES = 16384;

termios shell_modes;  // the terminal as the shell left it
termios program_modes;  // raw input, no echo, line feeds as they are
int shell_modes_saved;
// The program's modes are set, so a fatal signal must give the shell's back.
volatile sig_atomic_t modes_taken;
const char* program_argument;  // argv[0]
char program_path[PATH_MAX_BYTES];
int exit_guard_installed;

timespec clock_start;
int clock_started;

// A terminal's control sequence put together from terminfo's strings.
struct Sequence {
  char text[SEQUENCE_MAX];
  int length;
};

// Written from the fatal-signal handler, where nothing that allocates or
// formats may run: mouse reporting off, the ordinary screen back, normal
// attributes, cursor shown.
Sequence reset_sequence;

// Room for one row of the closing screen at the widest screen possible.
char closing_row[CELLS_MAX * TERMINAL_CELL_BYTES_MAX + TERMINAL_ROW_OVERHEAD];
// Output gathered for one write.
char batch[BATCH_BYTES];
int batch_used;

constexpr int CAUGHT_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGTSTP, SIGCONT};
// Every other signal whose default action ends the process (the real-time
// ones as well): the terminal is given back, then the default action runs.
constexpr int FATAL_SIGNALS[] = {
    SIGSEGV, SIGBUS,  SIGFPE,    SIGILL,  SIGABRT, SIGQUIT, SIGTRAP, SIGSYS,  SIGUSR1, SIGUSR2,
    SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGPIPE, SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// Writes all of a buffer to the terminal, retrying after interruptions;
// gives up at the first failure (a terminal gone, or one that would block).
void write_all(const char* data, size_t length) {
  while (length > 0) {
    ssize_t written = write(STDOUT_FILENO, data, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += written;
    length -= (size_t)written;
  }
}

// Adds bytes to the batch, writing what it holds first when they would
// not fit; bytes larger than the batch go out at once.
void batch_add(const char* data, size_t length) {
  if (batch_used + length > sizeof batch) {
    write_all(batch, (size_t)batch_used);
    batch_used = 0;
  }
  if (length > sizeof batch) {
    write_all(data, length);
    return;
  }
  memcpy(batch + batch_used, data, length);
  batch_used += (int)length;
}

void batch_write() {
  write_all(batch, (size_t)batch_used);
  batch_used = 0;
}

void start_clock() {
  if (clock_started) return;
  clock_gettime(CLOCK_MONOTONIC, &clock_start);
  clock_started = 1;
}

// Returns the time since the clock started in units of 1/1193182 second.
uint64_t clock_units() {
  start_clock();
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  int64_t seconds = now.tv_sec - clock_start.tv_sec;
  long nanoseconds = now.tv_nsec - clock_start.tv_nsec;
  if (nanoseconds < 0) {
    nanoseconds += NANOSECONDS;
    --seconds;
  }
  if (seconds < 0) return 0;
  return (uint64_t)seconds * TICK_HZ_NUMERATOR + (uint64_t)nanoseconds * TICK_HZ_NUMERATOR / NANOSECONDS;
}

void on_break_signal(int) { platform_break_pending = 1; }

void on_hangup(int) {
  term_gone = 1;
  platform_break_pending = 1;
}

void on_resize(int) { term_resized = 1; }

void on_stop_request(int) { term_suspend_requested = 1; }

void on_continue(int) { term_continued = 1; }

// Writes to the terminal from here on fail at once instead of blocking
// (a terminal that is not read any more). Returns the flags to put back:
// they belong to the terminal, which the shell shares.
int output_without_blocking() {
  int flags = fcntl(STDOUT_FILENO, F_GETFL);
  if (flags >= 0) fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK);
  return flags;
}

void output_flags_back(int flags) {
  if (flags >= 0) fcntl(STDOUT_FILENO, F_SETFL, flags);
}

// The terminal modes the shell had when the program started. Safe in a
// signal handler.
void give_shell_modes() {
  modes_taken = 0;
  if (shell_modes_saved) tcsetattr(STDIN_FILENO, TCSANOW, &shell_modes);
}

// The program's own modes, made once from the shell's: every byte read as
// it comes (no line editing, no signal keys, no flow control), nothing
// echoed, no carriage return added to a line feed or taken from input.
void take_program_modes() {
  if (!shell_modes_saved) return;
  modes_taken = 1;
  tcsetattr(STDIN_FILENO, TCSANOW, &program_modes);
}

void make_program_modes() {
  program_modes = shell_modes;
  program_modes.c_lflag &= ~(tcflag_t)(ICANON | ISIG | IEXTEN | ECHO | ECHONL);
  // A signal key typed in another program's modes never flushes our input.
  program_modes.c_lflag |= NOFLSH;
  program_modes.c_iflag &= ~(tcflag_t)(ICRNL | INLCR | IGNCR | IXON | BRKINT | PARMRK);
  program_modes.c_oflag &= ~(tcflag_t)ONLCR;
  program_modes.c_cc[VMIN] = 1;
  program_modes.c_cc[VTIME] = 0;
}

// Nothing here but write(2) and the terminal's modes: the precomputed
// reset goes out, the shell's terminal modes come back, and the signal
// takes its default course.
void on_fatal(int signal_number) {
  if (term_active && !term_gone) {
    int flags = output_without_blocking();
    ssize_t ignored = write(STDOUT_FILENO, reset_sequence.text, (size_t)reset_sequence.length);
    (void)ignored;
    output_flags_back(flags);
  }
  if (modes_taken) give_shell_modes();
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
  raise(signal_number);
}

void set_handler(int signal_number, void (*handler)(int)) {
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a signal must wake the sleep in poll().
  action.sa_flags = handler == on_fatal ? SA_NODEFER : 0;
  sigaction(signal_number, &action, nullptr);
}

// The handlers of the signals that end the program, or their default
// actions while the process is stopped and the terminal given back.
void install_ending_signals(int defaults) {
  set_handler(SIGINT, defaults ? SIG_DFL : on_break_signal);
  set_handler(SIGTERM, defaults ? SIG_DFL : on_break_signal);
  set_handler(SIGHUP, defaults ? (term_gone ? SIG_IGN : SIG_DFL) : on_hangup);
  for (int signal_number : FATAL_SIGNALS) set_handler(signal_number, defaults ? SIG_DFL : on_fatal);
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number)
    set_handler(signal_number, defaults ? SIG_DFL : on_fatal);
}

// Installed once, when the terminal is taken.
void install_signals() {
  install_ending_signals(0);
  set_handler(SIGWINCH, on_resize);
  set_handler(SIGTSTP, on_stop_request);
  set_handler(SIGCONT, on_continue);
}

// The fatal signals keep their handlers: once the terminal is given back
// they take their default action at once, as if none were installed.
void restore_signals() {
  // After a hangup the process is on its way out with code 0; a second
  // SIGHUP (the terminal's and the session's) must not end it by the signal,
  // not even between two of the settings below.
  if (term_gone) set_handler(SIGHUP, SIG_IGN);
  for (int signal_number : CAUGHT_SIGNALS)
    set_handler(signal_number, signal_number == SIGHUP && term_gone ? SIG_IGN : SIG_DFL);
}

// Returns a terminfo string the terminal has, or null.
const char* capability(const char* name) {
  const char* text = tigetstr(name);
  return text == nullptr || text == (const char*)-1 ? nullptr : text;
}

// Appends a string without its padding delays ("$<5>"), which a terminal
// emulator does not need and a write cannot honour; null adds nothing.
void append(Sequence* sequence, const char* text) {
  if (text == nullptr) return;
  int room = SEQUENCE_MAX - sequence->length;
  sequence->length += terminal_without_padding(text, sequence->text + sequence->length, room);
}

// Appends a string with two parameters, as terminfo makes it.
void append_with(Sequence* sequence, const char* name, int first, int second) {
  const char* format = capability(name);
  if (format != nullptr) append(sequence, tiparm(format, first, second));
}

// The colours the terminal can set, 0 when it can set none: a count and
// pairs of them, and a way to set them.
int colours_offered() {
  int colours = tigetnum("colors");
  int pairs = tigetnum("pairs");
  if (colours <= 0 || pairs <= 0) return 0;
  int settable = (capability("setaf") != nullptr && capability("setab") != nullptr) ||
                 (capability("setf") != nullptr && capability("setb") != nullptr) || capability("scp") != nullptr;
  return settable ? colours : 0;
}

}  // namespace

// The terminal's own sequences, as terminfo gives them: mouse reporting
// off, the whole screen as the scroll region (the presenter keeps a
// smaller one set), the ordinary screen back, normal attributes, the
// cursor shown.
void term_build_reset_string() {
  reset_sequence.length = 0;
  append(&reset_sequence, MOUSE_OFF);
  char region[SEQUENCE_MAX];
  if (out_region_reset(region, (int)sizeof region) > 0) append(&reset_sequence, region);
  append(&reset_sequence, capability("rmcup"));
  append(&reset_sequence, capability("sgr0"));
  append(&reset_sequence, capability("cnorm"));
  append(&reset_sequence, LINE_END);
}

namespace {

// Takes the full screen, after the start or a stop: eight-bit input, the
// alternate screen, the cursor keys' ordinary mode (the decoder reads
// them), the whole screen as the scroll region, the terminal's own colours,
// normal attributes and character set, no insert mode, wrapping at the
// margin; then the mouse reports. The presenter clears what it draws on.
void take_full_screen() {
  Sequence enter;
  enter.length = 0;
  append(&enter, capability("smm"));
  append(&enter, capability("smcup"));
  append(&enter, capability("rmkx"));
  append_with(&enter, "csr", 0, term_rows - 1);
  if (term_colours > 0) {
    append(&enter, capability("op"));
    append(&enter, capability("oc"));
  }
  const char* sgr0 = capability("sgr0");
  const char* rmacs = capability("rmacs");
  append(&enter, sgr0);
  if (rmacs != nullptr && (sgr0 == nullptr || strstr(sgr0, rmacs) == nullptr)) append(&enter, rmacs);
  append(&enter, capability("rmir"));
  if (tigetflag("am") > 0) append(&enter, capability("smam"));
  if (term_mouse_enabled) append(&enter, MOUSE_ON);
  write_all(enter.text, (size_t)enter.length);
}

// Gives the full screen back into the batch, after the output layer has
// left the whole screen as the region, normal attributes and the cursor
// shown: the mouse reports off, the cursor to the last row's start, the
// ordinary screen, the cursor keys' ordinary mode.
void leave_full_screen() {
  Sequence leave;
  leave.length = 0;
  if (term_mouse_enabled) append(&leave, MOUSE_OFF);
  append_with(&leave, "cup", term_rows - 1, 0);
  append(&leave, capability("rmcup"));
  // The terminal driver counts columns (for tabs and erasing) from the
  // last carriage return.
  append(&leave, "\r");
  append(&leave, capability("rmkx"));
  batch_add(leave.text, (size_t)leave.length);
}

// DAWNDUSK_MOUSE: 0 leaves the mouse off, motion lets every move of the
// pointer count. Unset, the mouse is on, except under GNU screen (STY set),
// which holds back a lone Esc while any mouse mode is on.
void choose_mouse() {
  const char* setting = getenv("DAWNDUSK_MOUSE");
  int asked = setting != nullptr && *setting != 0;
  term_mouse_motion = asked && strcmp(setting, "motion") == 0;
  if (asked) {
    term_mouse_enabled = strcmp(setting, "0") != 0;
  } else {
    const char* session = getenv("STY");
    term_mouse_enabled = !(session != nullptr && *session != 0);
  }
}

// Returns nonzero when the terminal terminfo describes can move its cursor
// to any cell.
int has_cursor_addressing() { return capability("cup") != nullptr; }

// ESCDELAY set by the user wins; else Esc alone counts after 25 ms.
uint32_t choose_escape_delay() {
  const char* text = getenv("ESCDELAY");
  if (text != nullptr && *text != 0) {
    char* end = nullptr;
    long value = strtol(text, &end, 10);
    if (end != text && *end == 0 && value >= 0 && value <= 10000) return (uint32_t)value;
  }
  return ESCAPE_DELAY_MS;
}

// Chooses the colours: the terminal's, unless NO_COLOR asks for none; a
// terminal with fewer than the eight basic colours shows the screen the
// monochrome way.
void choose_colours() {
  const char* no_color = getenv("NO_COLOR");
  int colours = no_color != nullptr && *no_color != 0 ? 0 : colours_offered();
  term_colours = colours >= COLOURS_MIN ? colours : 0;
  platform_video_mode = term_colours > 0 ? VIDEO_MODE_COLOUR : VIDEO_MODE_MONO;
}

// Chooses the screen size: the terminal's as terminfo found it, cut so
// the cells fit in one video segment.
void choose_screen_size() {
  term_rows = tigetnum("lines");
  term_columns = tigetnum("cols");
  video_fit_size(term_columns, term_rows, &platform_columns, &platform_rows);
}

// The closing screen on the ordinary screen, into the batch: rows above
// the cursor row in their colours, so the shell's prompt follows on the
// cursor row.
void add_closing_screen(int16_t width) {
  batch_add(CLEAR_SCREEN, sizeof CLEAR_SCREEN - 1);
  int16_t mode = query_video_mode();
  const uint8_t* cells = video_segment(mode == VIDEO_MODE_MONO ? MONO_SEGMENT : COLOUR_SEGMENT);
  int rows = platform_cursor_row;
  if (rows > platform_rows) rows = platform_rows;
  for (int row = 0; row < rows; ++row) {
    int length = terminal_format_row(cells + (size_t)row * platform_columns * 2, width, mode,
                                     term_colours, term_utf8, closing_row, (int)sizeof closing_row);
    batch_add(closing_row, (size_t)length);
    batch_add(LINE_END, sizeof LINE_END - 1);
  }
}

// A screen that has just been switched on: blanks in the normal attribute.
// Only the cells of the screen are shown, so the rest of the segment is
// left untouched (and costs no memory).
void fill_blanks(uint8_t* segment) {
  uint32_t used = (uint32_t)platform_rows * (uint32_t)platform_columns * 2u;
  for (uint32_t offset = 0; offset < used && offset < VIDEO_SEGMENT_BYTES; offset += 2) {
    segment[offset] = ' ';
    segment[offset + 1] = NORMAL_ATTRIBUTE;
  }
}

void exit_guard() {
  if (term_active) platform_stop();
}

}  // namespace

// Returns milliseconds since the back end started.
uint32_t term_now_ms() { return (uint32_t)(clock_units() * 1000 / TICK_HZ_NUMERATOR); }

// Returns the milliseconds until the next tick, rounded up, at least 1.
int term_ms_until_tick() {
  uint64_t units = clock_units();
  uint64_t next = ((units >> TICK_UNIT_SHIFT) + 1) << TICK_UNIT_SHIFT;
  uint64_t milliseconds = ((next - units) * 1000 + TICK_HZ_NUMERATOR - 1) / TICK_HZ_NUMERATOR;
  return milliseconds < 1 ? 1 : (int)milliseconds;
}

namespace {

// Takes the terminal again after a stop, in the program's modes: the full
// screen and the mouse reports, a full repaint at the size the window has
// now.
void resume_terminal() {
  term_continued = 0;  // this stop is taken care of
  take_full_screen();
  term_resized = 1;  // the size may have changed meanwhile
  term_repaint_all();
  timer_note_time_jump();  // the time of day went on without us
}

// Gives the full screen back, the output layer's state first.
void give_full_screen() {
  out_leave();
  leave_full_screen();
  batch_write();
}

}  // namespace

// Ctrl-Z: the shell gets the terminal while the process is stopped.
void term_suspend() {
  if (!term_active || term_gone) return;
  give_full_screen();
  give_shell_modes();
  struct sigaction stop_action, previous;
  memset(&stop_action, 0, sizeof stop_action);
  stop_action.sa_handler = SIG_DFL;
  sigemptyset(&stop_action.sa_mask);
  sigaction(SIGTSTP, &stop_action, &previous);
  // The shell has the terminal: a signal that ends the process while it is
  // stopped (kill %1) takes its default action, nothing is left to restore.
  install_ending_signals(1);
  raise(SIGTSTP);
  // Running again: our modes before anything else, so that keys typed
  // from now on are keys, not signals.
  take_program_modes();
  install_ending_signals(0);
  sigaction(SIGTSTP, &previous, nullptr);
  term_suspend_requested = 0;
  resume_terminal();
}

// The shell had the terminal while the process was stopped and left its
// own modes (line editing, echo) and lines there: the program's modes go
// back first, so that a Ctrl-\ or Ctrl-C typed meanwhile stays a key, and
// the full screen is left and taken again, which clears the shell's lines.
void term_take_back() {
  term_continued = 0;
  if (!term_active || term_gone) return;
  take_program_modes();
  give_full_screen();
  resume_terminal();
}

// Returns the ticks since the back end started.
uint32_t platform_tick_clock() { return (uint32_t)(clock_units() >> TICK_UNIT_SHIFT); }

// Returns the real path of the running binary, or argv[0] when it cannot
// be read.
const char* platform_program_path() {
  if (program_path[0] != 0) return program_path;
  ssize_t length = readlink("/proc/self/exe", program_path, sizeof program_path - 1);
  if (length > 0) {
    program_path[length] = 0;
    return program_path;
  }
  program_path[0] = 0;
  return program_argument != nullptr ? program_argument : "dawndusk";
}

// Takes the terminal. Returns 0, or 1 after saying on stderr why the
// program cannot run here.
int platform_start(int argc, char** argv) {
  program_argument = argc > 0 ? argv[0] : nullptr;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    fputs("dawndusk: standard input and output must be a terminal\n", stderr);
    return 1;
  }
  // Only the character set matters here (glyph widths, UTF-8 output);
  // loading every other category would only slow the start.
  setlocale(LC_CTYPE, "");
  term_utf8 = strcmp(nl_langinfo(CODESET), "UTF-8") == 0;

  // A terminal that terminfo does not know, or one without cursor
  // addressing (TERM=dumb) on which no screen can be drawn, is refused
  // before anything of the terminal is changed.
  int known = term_description_read(nullptr, STDOUT_FILENO);
  if (!known || !has_cursor_addressing()) {
    if (known) term_description_drop();
    const char* type = getenv("TERM");
    if (type == nullptr || *type == 0)
      fputs("dawndusk: TERM is not set, so the terminal cannot be driven\n", stderr);
    else
      message_printf(stderr, "dawndusk: cannot drive a terminal of type \"%s\"\n", type);
    return 1;
  }
  shell_modes_saved = tcgetattr(STDIN_FILENO, &shell_modes) == 0;
  make_program_modes();
  choose_mouse();
  term_escape_delay_ms = choose_escape_delay();
  choose_colours();
  choose_screen_size();
  install_signals();
  // The mode holds for the whole run: the other segment is never shown,
  // and left untouched costs no memory.
  fill_blanks(video_segment(platform_video_mode == VIDEO_MODE_MONO ? MONO_SEGMENT : COLOUR_SEGMENT));
  console_reset();
  term_build_reset_string();
  start_clock();
  timer_reset();
  term_gone = 0;
  term_resized = 0;
  term_continued = 0;
  term_suspend_requested = 0;
  // The output layer reads the modes (how a line feed moves), so they are
  // the program's before the presenter starts.
  take_program_modes();
  term_active = 1;
  term_screen_start();
  term_input_start();
  take_full_screen();
  if (!exit_guard_installed) {
    atexit(exit_guard);
    exit_guard_installed = 1;
  }
  return 0;
}

// Gives the terminal back and leaves the closing screen on the ordinary
// screen, in the reverse order of platform_start.
void platform_stop() {
  if (!term_active) return;
  term_active = 0;
  // A terminal made narrower meanwhile gets the rows cut, not wrapped.
  int16_t width = term_columns < platform_columns ? (int16_t)term_columns : platform_columns;
  if (term_gone) {
    // After a hangup the output layer is left alone, and every write fails
    // at once rather than block: a terminal that is still there (kill -HUP)
    // gets its screen, mouse, cursor, modes and the closing screen back,
    // one that is gone costs a failed write.
    int flags = output_without_blocking();
    batch_add(reset_sequence.text, (size_t)reset_sequence.length);
    add_closing_screen(width);
    batch_write();
    output_flags_back(flags);
  } else {
    // The closing screen goes out while the program's own modes still
    // hold, so that keys typed meanwhile are not echoed into it; the shell
    // reads them after.
    out_leave();
    leave_full_screen();
    add_closing_screen(width);
    batch_write();
  }
  give_shell_modes();
  term_description_drop();
  restore_signals();
}

// Gives the terminal back and ends the process with the code.
void platform_exit(int code) {
  platform_stop();
  exit(code);
}
