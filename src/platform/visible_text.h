// The one writer of messages for the program's command line and the tools:
// text that came from outside (file names, configuration lines, source
// text, arguments) goes to a terminal only in a form that cannot act on it.
// Control characters, C1 controls, bidirectional controls and invisible
// formatting characters are shown escaped (\e, \x9b, U+202E), whether the
// stream is a terminal or not; every other character stays as it is.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// Room for the longest escape of one character ("U+10FFFF") and the NUL.
constexpr int VISIBLE_ESCAPE_MAX = 9;

// Returns nonzero for a code point that is never shown as itself: C0 and
// C1 controls, DEL, and the formatting characters (bidirectional controls,
// zero-width characters, line and paragraph separators, tags).
int visible_hidden_code_point(uint32_t code_point);

// Escapes length bytes of text into out (capacity bytes with the NUL),
// cutting only between whole characters or escapes. Newlines are escaped
// too, unless keep_newlines is nonzero. Returns the length stored.
size_t visible_text(const char* text, size_t length, char* out, size_t capacity, int keep_newlines);

// Writes length bytes of text escaped to stream, newlines escaped except
// with keep_newlines. Returns 0, or -1 when a write failed.
int visible_write(FILE* stream, const char* text, size_t length, int keep_newlines);

// Writes text escaped as one line: every newline in it is escaped, one is
// added at its end. Returns 0, or -1 when a write failed.
int message_line(FILE* stream, const char* text);

// Formats a message as printf does and writes it as message_line writes
// it, but one newline at its very end is its own. Returns 0, or -1.
[[gnu::format(printf, 2, 3)]] int message_printf(FILE* stream, const char* format, ...);
