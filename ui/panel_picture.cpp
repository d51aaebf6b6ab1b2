#include "ui/panel_picture.h"

#include <pixman.h>

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <utility>

#include "assets/base64.h"
#include "ui/pixmap_image.h"

namespace ui {
namespace {

constexpr int kMaxWidth = 230;
constexpr int kMaxHeight = 400;

using PixmanImage = std::unique_ptr<pixman_image_t, decltype(&pixman_image_unref)>;

PixmanImage wrap(QImage& image) {
    return PixmanImage(pixman_image_create_bits(PIXMAN_a8r8g8b8, image.width(), image.height(),
                                                reinterpret_cast<uint32_t*>(image.bits()),
                                                static_cast<int>(image.bytesPerLine())),
                       &pixman_image_unref);
}

}  // namespace

QSize fittedSize(QSize picture) {
    const int w = picture.width();
    const int h = picture.height();
    if (w <= kMaxWidth && h <= kMaxHeight) return picture;
    // Compare 230/w with 400/h without rounding: the smaller ratio binds.
    if (static_cast<long long>(kMaxWidth) * h <= static_cast<long long>(kMaxHeight) * w) {
        return {kMaxWidth, std::max(1, static_cast<int>(std::lround(static_cast<double>(h) * kMaxWidth / w)))};
    }
    return {std::max(1, static_cast<int>(std::lround(static_cast<double>(w) * kMaxHeight / h))), kMaxHeight};
}

QImage scaledLanczos(const QImage& picture, QSize size) {
    // pixman works on premultiplied alpha, which is also what keeps transparent edges from
    // bleeding their hidden colour into the picture.
    QImage source = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage target(size, QImage::Format_ARGB32_Premultiplied);
    const double scaleX = static_cast<double>(source.width()) / size.width();
    const double scaleY = static_cast<double>(source.height()) / size.height();

    PixmanImage src = wrap(source);
    PixmanImage dst = wrap(target);
    if (!src || !dst) throw std::runtime_error("pixman_image_create_bits failed");
    pixman_transform_t transform;
    pixman_transform_init_scale(&transform, pixman_double_to_fixed(scaleX), pixman_double_to_fixed(scaleY));
    pixman_image_set_transform(src.get(), &transform);
    int count = 0;
    std::unique_ptr<pixman_fixed_t, decltype(&free)> params(
        pixman_filter_create_separable_convolution(&count, pixman_double_to_fixed(std::max(scaleX, 1.0)),
                                                   pixman_double_to_fixed(std::max(scaleY, 1.0)),
                                                   PIXMAN_KERNEL_IMPULSE, PIXMAN_KERNEL_IMPULSE,
                                                   PIXMAN_KERNEL_LANCZOS3, PIXMAN_KERNEL_LANCZOS3, 4, 4),
        &free);
    if (!params) throw std::runtime_error("pixman_filter_create_separable_convolution failed");
    pixman_image_set_filter(src.get(), PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params.get(), count);
    // Without PAD the pixels beyond the edge count as transparent and the edges fade.
    pixman_image_set_repeat(src.get(), PIXMAN_REPEAT_PAD);
    pixman_image_composite32(PIXMAN_OP_SRC, src.get(), nullptr, dst.get(), 0, 0, 0, 0, 0, 0, size.width(),
                             size.height());
    return target.convertToFormat(QImage::Format_ARGB32);
}

QImage preparePanelPicture(const std::string& base64Text) {
    const auto bytes = assets::decodeBase64(base64Text);
    // Read where the decoder left it; the image owns what is decoded from it.
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<qsizetype>(bytes.size()));
    // A PNG goes straight to Qt's own PNG reader, which is the one that would read it anyway;
    // anything else is offered to every reader there is, plugins first.
    QImage picture;
    QString error;
    if (data.startsWith("\x89PNG\r\n\x1a\n")) {
        picture = readPng(data, &error);
    } else {
        QBuffer buffer(&data);
        QImageReader reader(&buffer);
        picture = reader.read();
        error = reader.errorString();
    }
    if (picture.isNull()) throw std::runtime_error(error.toStdString());

    const QSize size = fittedSize(picture.size());
    // A picture that already fits is its own stored PNG: the image is built from what was
    // just decoded, with nothing to encode and decode again.
    if (size == picture.size()) return asPixmapKeepsIt(std::move(picture));
    picture = scaledLanczos(picture, size);

    QByteArray png;
    QBuffer pngBuffer(&png);
    pngBuffer.open(QIODevice::WriteOnly);
    // Stored without compression: the data is read back at once.
    if (!picture.save(&pngBuffer, "PNG", 100)) throw std::runtime_error("cannot encode the scaled picture as PNG");
    QImage prepared = readPng(png);
    if (prepared.isNull()) throw std::runtime_error("cannot build an image from the PNG data");
    return asPixmapKeepsIt(std::move(prepared));
}

}  // namespace ui
