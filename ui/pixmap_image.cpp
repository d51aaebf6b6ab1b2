#include "ui/pixmap_image.h"

#include <QBuffer>
#include <QImageReader>

namespace ui {

QImage readPng(const QByteArray& data, QString* error) {
    QBuffer buffer;
    buffer.setData(data);
    QImageReader reader(&buffer, "png");
    reader.setAutoDetectImageFormat(false);
    QImage image;
    if (!reader.read(&image)) image = QImage();
    if (error != nullptr) *error = reader.errorString();
    return image;
}

QImage asPixmapKeepsIt(QImage picture) {
    if (picture.format() == QImage::Format_ARGB32) {
        for (int y = 0; y < picture.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
            for (int x = 0; x < picture.width(); ++x) line[x] = qPremultiply(line[x]);
        }
        picture.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
    } else if (picture.hasAlphaChannel()) {
        picture.convertTo(QImage::Format_ARGB32_Premultiplied);
    }
    return picture;
}

}  // namespace ui
