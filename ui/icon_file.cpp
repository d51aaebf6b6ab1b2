#include "ui/icon_file.h"

#include <QBuffer>
#include <QImageReader>
#include <QPixmap>
#include <QtEndian>
#include <cstring>
#include <exception>
#include <optional>
#include <string_view>
#include <utility>

#include "assets/base64.h"
#include "platform/services.h"
#include "storage/storage.h"
#include "ui/pixmap_image.h"

namespace ui {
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
    // A copy: the decoded bytes go when this step returns.
    const QByteArray builtIn(content.data(), static_cast<qsizetype>(content.size()));
    if (holds(path, content)) return IconFile{path, decodeIco(builtIn), builtIn, {}};
    try {
        // Replaced in one step: an instance starting at the same moment may be reading it.
        storage::writeWholeFile(path, std::string(content));
    } catch (const std::exception& error) {
        return IconFile{path, decodeIco(builtIn), builtIn, error.what()};
    }
    return readIconFile(path);
}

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
    IconFile read{path, {}, {}, {}};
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

}  // namespace ui
