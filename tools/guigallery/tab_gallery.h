// tools/guigallery/tab_gallery.h - The tab strip in every state and blink phase.
#pragma once

#include "gallery_sheet.h"

namespace gallery {

void addTabRows(GallerySheet& sheet);

}  // namespace gallery
