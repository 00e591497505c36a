// tools/guigallery/window_gallery.h - The main window of a start on the given settings: its panels and its
// command column, as the operator first sees them.
#pragma once

#include "gallery_sheet.h"

#include <QString>

namespace gallery {

/// Adds the window built from `iniFile` (left unchanged); false when it shows no panel or a text is cut.
bool addWindowRow(GallerySheet& picture, const QString& iniFile);

}  // namespace gallery
