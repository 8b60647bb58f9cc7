// Messages in a compiler's form, so that editors can jump to the place.
#include "make.h"
#include "platform/visible_text.h"

namespace {

void emit(Diagnostics& diag, const std::string& file, int line, const char* kind, const std::string& text) {
  if (!diag.out) return;
  if (line > 0)
    message_printf(diag.out, "%s:%d: %s%s\n", file.c_str(), line, kind, text.c_str());
  else
    message_printf(diag.out, "%s: %s%s\n", file.c_str(), kind, text.c_str());
}

}  // namespace

void diag_error(Diagnostics& diag, const std::string& file, int line, const std::string& text) {
  ++diag.errors;
  emit(diag, file, line, "", text);
}

void diag_warning(Diagnostics& diag, const std::string& file, int line, const std::string& text) {
  ++diag.warnings;
  emit(diag, file, line, "warning: ", text);
}
