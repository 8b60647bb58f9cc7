// STUB: replaced by the owner of this file.
#include "core/core.h"
TopicNumber current_topic, shown_topic;
int32_t shown_set_index;
FirstShown first_shown;
uint16_t load_result;
int16_t menu_choice = 3;
uint16_t keep_position;
char set_item_text[SET_NAME_SIZE + 1] = "*TOPICS";
MenuItem main_menu_items[MAIN_MENU_COUNT];
uint16_t run_main_loop() { return 0; }
TopicNumber prompt_topic_number() { return 0; }
