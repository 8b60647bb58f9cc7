// Messages in a compiler's form, so that editors can jump to the place.
#include <algorithm>

#include "make.h"
#include "platform/visible_text.h"

namespace {

void emit(Diagnostics& diag, const std::string& file, int line, int column, const char* kind,
          const std::string& text) {
  // A null out silences the text only; the callers have already counted the message.
  if (!diag.out) return;
  if (line > 0 && column > 0)
    message_printf(diag.out, "%s:%d:%d: %s%s\n", file.c_str(), line, column, kind, text.c_str());
  else if (line > 0)
    message_printf(diag.out, "%s:%d: %s%s\n", file.c_str(), line, kind, text.c_str());
  else
    message_printf(diag.out, "%s: %s%s\n", file.c_str(), kind, text.c_str());
}

void hold_or_emit(Diagnostics& diag, const std::string& file, int line, int column, const char* kind,
                  const std::string& text) {
  if (diag.hold)
    diag.held.push_back(Diagnostics::Held{file, line, column, kind, text});
  else
    emit(diag, file, line, column, kind, text);
}

}  // namespace

void diag_error(Diagnostics& diag, const std::string& file, int line, const std::string& text, int column) {
  // Counted here and not in emit, so the total is right while messages are still held.
  ++diag.errors;
  hold_or_emit(diag, file, line, column, "", text);
}

void diag_warning(Diagnostics& diag, const std::string& file, int line, const std::string& text, int column) {
  ++diag.warnings;
  hold_or_emit(diag, file, line, column, "warning: ", text);
}

// Prints the held messages by file, in the order of diag.files, then by line. hold itself stays as
// it was.
void diag_flush(Diagnostics& diag) {
  auto rank = [&](const std::string& file) {
    // A file that isn't listed ranks as files.size(), after all listed ones.
    return (size_t)(std::find(diag.files.begin(), diag.files.end(), file) - diag.files.begin());
  };
  // Stable, so messages for the same line keep the order they were reported in; columns are not
  // compared.
  std::stable_sort(diag.held.begin(), diag.held.end(), [&](const Diagnostics::Held& a, const Diagnostics::Held& b) {
    size_t first = rank(a.file), second = rank(b.file);
    return first != second ? first < second : a.line < b.line;
  });
  for (const Diagnostics::Held& message : diag.held)
    emit(diag, message.file, message.line, message.column, message.kind, message.text);
  diag.held.clear();
}

const std::string& file_name(const Diagnostics& diag, uint32_t file) {
  // Static, so that the reference returned for an index out of range stays valid.
  static const std::string none;
  return file < diag.files.size() ? diag.files[file] : none;
}
