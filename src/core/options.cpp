// The command line's options, read the way GNU programs read theirs.
// Pure: nothing is printed, nothing is looked up.
#include <cstdio>
#include <cstring>

#include "core/core.h"

namespace {

enum OptionId : uint8_t { OPTION_HELP, OPTION_VERSION, OPTION_PRINT, OPTION_FIND, OPTION_SET };

enum ValueUse : uint8_t {
  VALUE_NONE,      // --help=x is refused
  VALUE_WORD,      // --print=WHEN, --find=WORD: the first word, optional
  VALUE_REQUIRED,  // --set NAME or --set=NAME
};

struct OptionName {
  const char* name;
  char letter;
  OptionId id;
  ValueUse value;
};

constexpr OptionName OPTIONS[] = {
    {"help", 'h', OPTION_HELP, VALUE_NONE},     {"version", 'V', OPTION_VERSION, VALUE_NONE},
    {"print", 'p', OPTION_PRINT, VALUE_WORD},   {"find", 'f', OPTION_FIND, VALUE_WORD},
    {"set", 's', OPTION_SET, VALUE_REQUIRED},
};
constexpr int OPTION_COUNT = (int)(sizeof OPTIONS / sizeof OPTIONS[0]);
constexpr int SHOWN_MAX = 80;  // of an argument echoed in a reason

// Writes a reason that names the argument as given, cut to a line.
int refuse(char* error, int capacity, const char* format, const char* argument) {
  char shown[SHOWN_MAX + 1];
  std::snprintf(shown, sizeof shown, "%s", argument);
  std::snprintf(error, (size_t)capacity, format, shown);
  return -1;
}

// The option of that long name (the part before '=', length given), or
// of a start of one name alone. Returns its index, -1 for none, -2 when
// the start fits more than one.
int long_option(const char* name, size_t length) {
  int found = -1;
  for (int i = 0; i < OPTION_COUNT; ++i) {
    if (std::strncmp(OPTIONS[i].name, name, length) != 0) continue;
    if (OPTIONS[i].name[length] == '\0') return i;
    found = found == -1 ? i : -2;
  }
  return found;
}

int short_option(char letter) {
  for (int i = 0; i < OPTION_COUNT; ++i)
    if (OPTIONS[i].letter == letter) return i;
  return -1;
}

// The option's name as the user meets it in a reason.
const char* shown_name(OptionId id) {
  static char text[16];
  std::snprintf(text, sizeof text, "--%s", OPTIONS[id].name);
  return text;
}

}  // namespace

int parse_options(int argc, const char* const* argv, CommandOptions* options, char* error, int capacity) {
  *options = CommandOptions{MODE_READ, {}, 0, nullptr};
  error[0] = '\0';
  // The first problem is kept while the rest is still read for --help.
  int result = 0;
  bool help = false, version = false, first_is_help = false;
  auto fail = [&](const char* format, const char* argument) {
    if (result == 0) result = refuse(error, capacity, format, argument);
  };
  auto add_word = [&](const char* word) {
    if (options->word_count == COMMAND_WORDS_MAX) {
      if (result == 0) {
        result = -1;
        std::snprintf(error, (size_t)capacity, "more than %d words", COMMAND_WORDS_MAX);
      }
      return;
    }
    options->words[options->word_count++] = word;
  };
  auto take = [&](int index, const char* value, const char* argument, int* next) {
    const OptionName& option = OPTIONS[index];
    switch (option.id) {
      case OPTION_HELP:
      case OPTION_VERSION:
        if (value != nullptr) return fail("%s takes no value", shown_name(option.id));
        if (option.id == OPTION_HELP && !version) first_is_help = true;
        (option.id == OPTION_HELP ? help : version) = true;
        return;
      case OPTION_PRINT:
      case OPTION_FIND: {
        CommandMode mode = option.id == OPTION_PRINT ? MODE_PRINT : MODE_FIND;
        if (options->mode == mode) return fail("%s is given twice", shown_name(option.id));
        if (options->mode != MODE_READ)
          return fail(mode == MODE_PRINT ? "%s does not go with --find" : "%s does not go with --print",
                      shown_name(option.id));
        options->mode = mode;
        if (value != nullptr) add_word(value);
        return;
      }
      case OPTION_SET:
        if (value == nullptr) {
          if (*next >= argc) return fail("%s needs the name of a topic set", argument);
          value = argv[(*next)++];
        }
        if (options->set_name != nullptr) return fail("%s is given twice", "--set");
        options->set_name = value;
        return;
    }
  };

  int i = 1;
  while (i < argc) {
    const char* argument = argv[i++];
    if (std::strcmp(argument, "--") == 0) {
      while (i < argc) add_word(argv[i++]);
      break;
    }
    if (argument[0] != '-' || argument[1] == '\0') {  // "-" alone is a word
      add_word(argument);
      continue;
    }
    if (argument[1] == '-') {
      const char* name = argument + 2;
      const char* equals = std::strchr(name, '=');
      size_t length = equals ? (size_t)(equals - name) : std::strlen(name);
      int index = long_option(name, length);
      if (index == -2) fail("%s: ambiguous option", argument);
      else if (index < 0) fail("%s: unknown option", argument);
      else take(index, equals ? equals + 1 : nullptr, argument, &i);
      continue;
    }
    int index = short_option(argument[1]);
    if (index < 0) {
      // -1 may be meant as a topic or a word: "--" lets it be one.
      bool digit = argument[1] >= '0' && argument[1] <= '9';
      fail(digit ? "%s: unknown option; what begins with - goes after --" : "%s: unknown option", argument);
      continue;
    }
    // A short option's value may be attached: -sNOTES, -p16.
    const char* attached = argument[2] != '\0' ? argument + 2 : nullptr;
    if (attached != nullptr && OPTIONS[index].value == VALUE_NONE) {
      fail("%s: unknown option", argument);
      continue;
    }
    take(index, attached, argument, &i);
  }
  if (help || version) {
    options->mode = first_is_help || !version ? MODE_HELP : MODE_VERSION;
    error[0] = '\0';
    return 0;
  }
  if (result != 0) return result;
  if (options->set_name != nullptr && options->mode != MODE_FIND)
    return refuse(error, capacity, "%s is misplaced: it goes with --find; a topic of a set is SET:NUMBER", "--set");
  return 0;
}
