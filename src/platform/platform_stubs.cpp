// STUB: replaced by the platform's own files.
#include "platform/platform.h"
// Answers console, keyboard, timer, memory and file calls with fixed results and touches no
// device. The screen is two static arrays reached through video_segment, and the console calls
// leave them unchanged.
uint8_t video_mono[VIDEO_SEGMENT_BYTES];
uint8_t video_colour[VIDEO_SEGMENT_BYTES];
int16_t platform_columns = 80, platform_rows = 25;
int platform_cursor_shape;
int16_t platform_cursor_column, platform_cursor_row;
volatile int platform_break_pending;
int64_t far_memory_limit = -1;
// Any value other than MONO_SEGMENT selects the colour array, so the result is never null.
uint8_t* video_segment(uint16_t segment) { return segment == MONO_SEGMENT ? video_mono : video_colour; }
int16_t platform_video_mode = VIDEO_MODE_COLOUR;
int16_t query_video_mode() { return platform_video_mode; }
void console_set_window(int16_t, int16_t, int16_t, int16_t) {}
void console_set_attribute(uint8_t) {}
void console_clear() {}
void console_goto(int16_t, int16_t) {}
void console_set_cursor(int) {}
void console_save_rect(int16_t, int16_t, int16_t, int16_t, uint8_t*) {}
void console_restore_rect(int16_t, int16_t, int16_t, int16_t, const uint8_t*) {}
void console_insert_line() {}
void console_delete_line() {}
void console_screen_info(ScreenInfo* info) { *info = ScreenInfo{}; }
uint8_t console_read_key() { return 27; }
// Agrees with console_read_key, which has a key ready on every call.
int console_key_waiting() { return 1; }
// Byte 0 is left alone, byte 1 takes the length 0 and byte 2 the terminator, so the buffer needs
// at least three bytes. The result points into it.
char* console_read_line(uint8_t* counted) { counted[1] = 0; counted[2] = 0; return (char*)counted + 2; }
void console_set_break_handler(int (*)()) {}
void decoder_init(KeyDecoder*, uint32_t) {}
int decoder_feed(KeyDecoder*, uint8_t, uint32_t, InputEvent*, int) { return 0; }
int decoder_timeout(KeyDecoder*, uint32_t, InputEvent*, int) { return 0; }
// platform_idle shortens its sleep only for results of 0 or more, so -1 leaves the tick timeout in
// force.
int decoder_wait_ms(const KeyDecoder*, uint32_t) { return -1; }
TickHandler timer_get_handler() { return nullptr; }
void timer_set_handler(TickHandler) {}
void timer_run_due() {}
uint32_t bios_ticks_since_midnight() { return 0; }
void dos_get_date_time(DosDateTime* now) { *now = DosDateTime{2026, 1, 1, 0, 0, 0}; }
void* far_alloc(uint32_t) { return nullptr; }
void far_free(void*) {}
// The size is ignored, so host must hold at least one byte even though the call fails.
int dos_map_path(const char*, char* host, size_t) { host[0] = 0; return -1; }
TextFile* text_open(const char*) { return nullptr; }
int text_read_line(TextFile*, char* dest, int) { dest[0] = 0; return 0; }
void text_close(TextFile*) {}
void platform_check_break() {}
int keyboard_buffer_push(uint16_t) { return 0; }
int keyboard_buffer_count() { return 0; }
uint8_t keyboard_buffer_pop() { return 0; }
// build_glyphs replaces values below 0x20, so these zeros all become ASCII glyphs.
const uint16_t cp437_unicode[256] = {};
int cp437_from_unicode(uint32_t) { return -1; }
