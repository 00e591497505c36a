// tools/guigallery/button_gallery.h - Call buttons in every state and blink phase, and the station,
// function and mark layouts.
#pragma once

#include "gallery_sheet.h"

namespace gallery {

void addButtonRows(GallerySheet& sheet);

}  // namespace gallery
