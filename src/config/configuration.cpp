// STUB: replaced by the owner of this file.
#include "config/config.h"
uint16_t hotkeys_on;
const char default_bible_dir[] = "C:\\BIBLE\\";
char bible_dir[BIBLE_DIR_SIZE] = "C:\\BIBLE\\";
void read_configuration(const char*) {}
char* skip_word(char* text) { return text; }
int configuration_path(const char*, char* out, int) { out[0] = 0; return 0; }
