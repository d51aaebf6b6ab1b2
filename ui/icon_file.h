#pragma once

#include <QByteArray>
#include <QIcon>
#include <QImage>
#include <QList>
#include <filesystem>
#include <string>

namespace ui {

// The window icon from the icon file: its 32-bit BMP and PNG images, read here (a static Qt
// has no plugin for .ico files, and loading Qt's image plugins would hold up every start),
// or else whatever Qt's plugin reads. Gives a null icon when neither can read it.
QIcon loadIconFile(const std::filesystem::path& path);

// The icon file as the icon step leaves it: its bytes as read (none when it cannot be read: a
// named pipe, a device, a directory or a file far larger than an icon), with the images this
// reader finds in them. Reading needs no application object.
struct IconFile {
    std::filesystem::path path;
    QList<QImage> images;
    QByteArray bytes;
    // Why the icon step could not write the file (a full disk, a read-only profile); its images
    // are then the built-in icon's own.
    std::string notWritten;
};
IconFile readIconFile(const std::filesystem::path& path);
// The icon step: writes the built-in icon as "ClerivoIcon.ico" into the data directory,
// replacing what was there unless it already holds those bytes, and gives the file as it
// leaves it. A file that cannot be written stops nothing: the icon is only the window's
// picture, and the built-in one serves.
IconFile writeIconFile(const std::string& iconBase64);
// The window icon from what readIconFile found, as loadIconFile gives it.
QIcon iconOf(IconFile file);
// The images of .ico data as this reader finds them (BMP entries of 32 bits and PNG
// entries), in the order of the file's directory.
QList<QImage> decodeIco(const QByteArray& data);

}  // namespace ui
