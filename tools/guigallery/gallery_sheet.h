// tools/guigallery/gallery_sheet.h - One picture of labelled rows, each the rendering of a widget.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <vector>

namespace gallery {

class GallerySheet {
public:
  /// Renders the widget as it is now, under a caption line.
  void addRow(const QString& caption, QWidget& widget);
  /// Writes all rows, one under the other, as a PNG file; false when it cannot be written.
  bool save(const QString& path) const;

private:
  struct Row {
    QString caption;
    QImage image;
  };
  std::vector<Row> m_rows;
};

}  // namespace gallery
