// tools/guigallery/dialog_gallery.h - The operator's page dialogs with sample contents.
#pragma once

#include "gallery_sheet.h"

#include <QString>

namespace gallery {

/// The names addDialogRow knows, comma-separated, for the usage text.
QString dialogNames();

/// Adds the dialog `name` over an 800 x 600 main window; false for an unknown name. `whole` tells whether
/// every text of the drawn dialog shows whole; the cut ones are written to the error output.
bool addDialogRow(GallerySheet& picture, const QString& name, bool& whole);

}  // namespace gallery
