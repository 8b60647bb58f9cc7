// Messages in a compiler's form, so that editors can jump to the place.
#include "make.h"

namespace {

void emit(Diagnostics& diag, const std::string& file, int line, int column, const char* kind,
          const std::string& text) {
  if (!diag.out) return;
  if (line > 0 && column > 0)
    std::fprintf(diag.out, "%s:%d:%d: %s%s\n", file.c_str(), line, column, kind, text.c_str());
  else if (line > 0)
    std::fprintf(diag.out, "%s:%d: %s%s\n", file.c_str(), line, kind, text.c_str());
  else
    std::fprintf(diag.out, "%s: %s%s\n", file.c_str(), kind, text.c_str());
}

}  // namespace

void diag_error(Diagnostics& diag, const std::string& file, int line, const std::string& text, int column) {
  ++diag.errors;
  emit(diag, file, line, column, "", text);
}

void diag_warning(Diagnostics& diag, const std::string& file, int line, const std::string& text, int column) {
  ++diag.warnings;
  emit(diag, file, line, column, "warning: ", text);
}
