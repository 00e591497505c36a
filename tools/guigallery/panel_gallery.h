// tools/guigallery/panel_gallery.h - The first panel of a stored configuration, built as the terminal
// builds it.
#pragma once

#include "gallery_sheet.h"

#include <QString>

namespace gallery {

/// False when the configuration has no panel with a page.
bool addPanelRows(GallerySheet& sheet, const QString& iniFile);

}  // namespace gallery
