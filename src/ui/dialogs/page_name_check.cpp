/*
 * Scans a page name byte by byte and stops at the first forbidden one; an empty name passes.
 */
#include "ui/dialogs/page_name_check.h"

namespace ui {

const char* PageNameProblem(std::string_view name) {
  for (const char c : name) {
    // Where char is signed, UTF-8 bytes from 0x80 up would be negative and wrongly refused as
    // below 0x20.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || std::string_view(".,\\[]").find(c) != std::string_view::npos)
      return "Название страницы не может содержать точку, запятую, обратную косую черту, квадратные скобки и "
             "управляющие символы.";
  }
  return nullptr;
}

}  // namespace ui
