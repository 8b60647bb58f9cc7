// The collection's rules, one home for the program and its tools: which
// reading a day's half has, where a topic number's file lies, what a
// redirection line says and what a reading is called. Pure functions over
// numbers and texts; this library stands below every room and includes
// nothing of the program's own but its value types.
#pragma once
#include <cstddef>
#include <cstdint>

#include "types.h"

// ---- Numbers and days -------------------------------------------------------

constexpr int16_t READING_MONTHS = 12;
// The days of each month in the readings' year, 29 February included.
extern const int16_t days_in_month[READING_MONTHS];

// Returns the number of the reading of that day and half of day (month 1
// to 12, day 1 to 31, evening 0 or 1).
TopicNumber topic_for_date(int16_t month, int16_t day, int16_t evening);
// Returns 1 (Evening) from 14:00 on, else 0 (Morning).
int16_t half_of_day(int16_t hour);
// The inverse: returns nonzero when the number is a day's reading of the
// readings' year, and stores its month, day and half of day.
int date_of_topic(TopicNumber topic, int16_t* month, int16_t* day, int16_t* evening);

// The English name of a month, 1 to 12 ("January"), and of a half of day,
// 0 or 1 ("Morning", "Evening"), as the collection writes them.
const char* month_name(int16_t month);
const char* half_name(int16_t evening);
// Writes a reading's name as the collection shows it, "16 January,
// Morning", into out (capacity bytes, NUL included). Returns its length,
// or -1 when it does not fit.
int reading_name_text(int16_t month, int16_t day, int16_t evening, char* out, size_t capacity);
constexpr size_t READING_NAME_SIZE = 32;  // the longest name and its NUL

// ---- Numbers and files ------------------------------------------------------

constexpr TopicNumber GROUP_SPAN = 3000;  // topics per directory group
constexpr TopicNumber GROUP_STEP = 3;     // group numbers go 0, 3, 6, ...
constexpr TopicNumber BLOCK_SPAN = 50;    // topics per topic file
constexpr int BLOCK_DIGITS = 5;           // the block as the file names it
// A group of more than five digits (topics from 100,002,000 on, which name
// no real file) keeps its first five, as the block does.
constexpr int GROUP_DIGITS_MAX = 5;
// The group's name behind the set's directory, and its NUL.
constexpr size_t GROUP_NAME_SIZE = GROUP_DIGITS_MAX + 1;
// "T", the block and the NUL.
constexpr size_t BLOCK_FILE_NAME_SIZE = BLOCK_DIGITS + 2;
// What a topic file's path adds to its set's directory: the group, "\",
// the file's name and the NUL.
constexpr size_t TOPIC_PATH_EXTRA = GROUP_DIGITS_MAX + 1 + BLOCK_FILE_NAME_SIZE;

// Returns the directory group of a topic: (topic / 3000) * 3.
TopicNumber topic_group(TopicNumber topic);
// Returns the first number of a topic's block of 50.
TopicNumber topic_block(TopicNumber topic);
// Writes the digits a group directory adds to the set's directory: one
// digit behind a zero up to group 9 ("03"), else the group's own digits
// ("12", "102"). Returns their count.
int group_name(TopicNumber group, char out[GROUP_NAME_SIZE]);
// Writes the name of the topic file of a block: "T" and the block as five
// digits, filled with zeros; a block of six digits or more keeps its first
// five. Returns its length.
int block_file_name(TopicNumber block, char out[BLOCK_FILE_NAME_SIZE]);
// Writes the path of the topic file that holds the topic: the directory,
// the group digits, "\" and the block file's name. Returns its length, or
// -1 (out left as an empty string when it has room) when it does not fit
// capacity bytes.
int topic_file_path(const char* directory, TopicNumber topic, char* out, size_t capacity);

// ---- Lines of a topic file --------------------------------------------------

constexpr int TOPIC_READ_MAX = 254;  // characters per line read

// Reads a decimal number as header lines, redirections and typed topic
// numbers carry it: white space skipped, '-' gives 0, one '+' allowed, then
// digits; no digits give 0, overflow gives 4294967295. Sets *digits (when
// given) to the number of digits read.
uint32_t parse_topic_number(const char* text, int* digits = nullptr);
// Returns nonzero when the line (a topic's line 0) is a redirection, " next
// NNNN", and stores its target: the number read from the seventh character
// to the line's end (topic 0 for a line that ends before it).
int redirect_target(const char* line, TopicNumber* target);
