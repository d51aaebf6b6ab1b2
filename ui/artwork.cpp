#include "ui/artwork.h"

#include <pixman.h>

#include <QBuffer>
#include <QByteArray>
#include <QtEndian>
#include <QImageReader>
#include <QPixmap>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "assets/base64.h"
#include "platform/path_text.h"
#include "platform/services.h"
#include "storage/storage.h"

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

// A picture with alpha in the form a pixmap keeps it (alpha premultiplied), so that the
// window's pixmap takes it as it is instead of converting it on the UI thread. 32-bit ones are
// converted where their pixels lie.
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

}  // namespace

namespace {

// The icon file as the program writes it is the built-in icon, about 224 KB: a larger one is
// none it wrote, and is not read.
constexpr std::size_t kLargestIconFile = 1 << 20;

// The icon file's bytes, read as every file of the program is, or nothing when it cannot be
// read (a named pipe or a device in its place, a directory, a larger file): the icon step
// replaces it, and the window goes without an icon from it.
std::optional<std::string> iconFileBytes(const std::filesystem::path& path, std::size_t largest) {
    try {
        return platform::files().readSmallFile(path, largest);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Whether the file is a plain file holding exactly these bytes; read no further than they go.
bool holds(const std::filesystem::path& path, std::string_view content) {
    const auto found = iconFileBytes(path, content.size());
    return found && *found == content;
}

}  // namespace

IconFile writeIconFile(const std::string& iconBase64) {
    const auto bytes = assets::decodeBase64(iconBase64);
    const std::string_view content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const auto path = storage::SCRIPT_DIR() / "ClerivoIcon.ico";
    // Nearly every start (one a minute, at each restart) finds the file as an earlier one
    // wrote it; writing and syncing the same bytes again, and reading them back, would only
    // hold up the window: the images come from the bytes the file was just found to hold.
    if (holds(path, content)) {
        // A copy: the decoded bytes go when this step returns.
        const QByteArray found(content.data(), static_cast<qsizetype>(content.size()));
        return IconFile{path, decodeIco(found), found};
    }
    // Replaced in one step: an instance starting at the same moment may be reading it.
    storage::writeWholeFile(path, std::string(content));
    return readIconFile(path);
}

namespace {

// PNG data read by Qt's own PNG reader alone: offering it to every image plugin first would
// load them all into the process.
QImage readPng(const QByteArray& data, QString* error = nullptr) {
    QBuffer buffer;
    buffer.setData(data);
    QImageReader reader(&buffer, "png");
    reader.setAutoDetectImageFormat(false);
    QImage image;
    if (!reader.read(&image)) image = QImage();
    if (error != nullptr) *error = reader.errorString();
    return image;
}

}  // namespace

QList<QImage> decodeIco(const QByteArray& data) {
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    const auto size = static_cast<qsizetype>(data.size());
    auto u16 = [&](qsizetype at) { return at + 2 <= size ? qFromLittleEndian<quint16>(bytes + at) : 0u; };
    auto u32 = [&](qsizetype at) { return at + 4 <= size ? qFromLittleEndian<quint32>(bytes + at) : 0u; };
    QList<QImage> images;
    if (u16(0) != 0 || u16(2) != 1) return images;  // not an icon file
    for (quint16 entry = 0; entry < u16(4); ++entry) {
        const qsizetype at = 6 + 16 * qsizetype(entry);
        const qsizetype length = u32(at + 8);
        const qsizetype offset = u32(at + 12);
        if (offset <= 0 || length <= 0 || offset + length > size) continue;
        // Read where it lies in the data, without a copy.
        const QByteArray image = QByteArray::fromRawData(data.constData() + offset, length);
        if (image.startsWith("\x89PNG\r\n\x1a\n")) {
            images.append(asPixmapKeepsIt(readPng(image)));
            continue;
        }
        // A BMP without its file header; its height counts the AND mask below the colours,
        // which a 32-bit image does not need: its alpha says what shows. Rows go bottom up.
        const qsizetype header = u32(offset);
        const int width = static_cast<int>(u32(offset + 4));
        const int height = static_cast<int>(u32(offset + 8)) / 2;
        if (header < 40 || u16(offset + 14) != 32 || u32(offset + 16) != 0 || width <= 0 || height <= 0 ||
            header + qsizetype(width) * height * 4 > length) {
            continue;
        }
        // B, G, R, A in memory, as in the file.
        QImage decoded(width, height, QImage::Format_ARGB32);
        for (int row = 0; row < height; ++row) {
            std::memcpy(decoded.scanLine(height - 1 - row), bytes + offset + header + qsizetype(row) * width * 4,
                        static_cast<std::size_t>(width) * 4);
        }
        images.append(asPixmapKeepsIt(std::move(decoded)));
    }
    images.removeIf([](const QImage& image) { return image.isNull(); });
    return images;
}

IconFile readIconFile(const std::filesystem::path& path) {
    IconFile read{path, {}, {}};
    if (auto bytes = iconFileBytes(path, kLargestIconFile)) {
        read.bytes = QByteArray(bytes->data(), static_cast<qsizetype>(bytes->size()));
        read.images = decodeIco(read.bytes);
    }
    return read;
}

QIcon iconOf(IconFile file) {
    QIcon icon;
    for (QImage& image : file.images) icon.addPixmap(QPixmap::fromImage(std::move(image)));
    if (!icon.availableSizes().isEmpty()) return icon;
    // An icon this reader does not know (other bit depths): Qt's plugin, where there is one,
    // on the bytes already read, so that nothing reads the file again without a bound.
    QBuffer buffer;
    buffer.setData(file.bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    do {
        const QImage image = reader.read();
        if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
    } while (reader.jumpToNextImage());
    return icon;
}

QIcon loadIconFile(const std::filesystem::path& path) { return iconOf(readIconFile(path)); }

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
