// tools/guigallery/gallery_sheet.cpp - Composing the gallery picture.
#include "gallery_sheet.h"

#include <QPainter>

#include <algorithm>

namespace gallery {

namespace {

// Turns widgets into images as they are added and stacks the images into one PNG on saving.
// addRow() takes the pixels at once, so a widget may change or be destroyed before save(), which
// measures all rows first and then paints them in the order they were added.
constexpr int kMargin = 8;
constexpr int kCaptionHeight = 20;

}  // namespace

void GallerySheet::addRow(const QString& caption, QWidget& widget) {
  widget.ensurePolished();
  m_rows.push_back({caption, widget.grab().toImage()});
}

bool GallerySheet::save(const QString& path) const {
  int width = 0;
  // Starts with the top margin; a single image 100 pixels high gives 8 + 20 + 100 + 8 = 136.
  int height = kMargin;
  for (const Row& row : m_rows) {
    width = std::max(width, row.image.width());
    height += kCaptionHeight + row.image.height() + kMargin;
  }
  QImage picture(width + 2 * kMargin, height, QImage::Format_RGB32);
  picture.fill(Qt::white);
  QPainter painter(&picture);
  int y = kMargin;
  for (const Row& row : m_rows) {
    painter.setPen(Qt::black);
    painter.drawText(QRect(kMargin, y, width, kCaptionHeight), Qt::AlignLeft | Qt::AlignVCenter, row.caption);
    y += kCaptionHeight;
    painter.drawImage(kMargin, y, row.image);
    y += row.image.height() + kMargin;
  }
  painter.end();
  return picture.save(path, "PNG");
}

}  // namespace gallery
