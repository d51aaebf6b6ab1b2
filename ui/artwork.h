#pragma once

#include <QIcon>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace ui {

// Memory for the pixels of the pictures a start decodes and keeps, handed out in turn from one
// block that the system may back with large pages (see platform/large_pages.h). An image it
// gives keeps the block alive; one that does not fit any more is an ordinary image. Used by
// one thread at a time.
class PixelStore {
public:
    explicit PixelStore(std::size_t bytes);
    // A 32-bit image of this size and format (ARGB32, RGB32 or ARGB32_Premultiplied).
    QImage image(QSize size, QImage::Format format);

private:
    std::shared_ptr<std::byte> block_;
    std::size_t size_ = 0;
    std::size_t used_ = 0;
};

// The window icon from the icon file: its 32-bit BMP and PNG images, read here (a static Qt
// has no plugin for .ico files, and loading Qt's image plugins would hold up every start),
// or else whatever Qt's plugin reads. Gives a null icon when neither can read it.
QIcon loadIconFile(const std::filesystem::path& path);

// The icon file as the icon step leaves it, with the images this reader finds in it (none
// when it cannot read the file). Reading needs no application object.
struct IconFile {
    std::filesystem::path path;
    QList<QImage> images;
};
IconFile readIconFile(const std::filesystem::path& path);
// The icon step: writes the built-in icon as "ClerivoIcon.ico" into the data directory,
// replacing what was there, and gives the file as it leaves it.
IconFile writeIconFile(const std::string& iconBase64, PixelStore* pixels = nullptr);
// The window icon from what readIconFile found, as loadIconFile gives it.
QIcon iconOf(IconFile file);
// The images of .ico data as this reader finds them (BMP entries of 32 bits and PNG
// entries), in the order of the file's directory.
QList<QImage> decodeIco(const QByteArray& data, PixelStore* pixels = nullptr);

// The size a picture is shown at: within 230 wide and 400 high, aspect kept, never
// enlarged; the binding side exact, the other rounded and at least 1.
QSize fittedSize(QSize picture);

// Scales with a Lanczos-3 filter; alpha is kept.
QImage scaledLanczos(const QImage& picture, QSize size);

// Decodes base64 picture text and fits the picture to the panel, with alpha premultiplied (the
// form a pixmap keeps). Throws std::exception with the failing decoder's message.
QImage preparePanelPicture(const std::string& base64Text, PixelStore* pixels = nullptr);

// Whether a session bus address (DBUS_SESSION_BUS_ADDRESS) names a bus that libdbus connects to
// without starting a process: every entry a "unix:", "tcp:" or "nonce-tcp:" one. A desktop
// session names its bus so; without an address, or with an "autolaunch:" or "unixexec:" entry,
// libdbus forks to find or start one.
bool sessionBusNamed(std::string_view address);

// The work of the artwork that nobody sees, started on a thread of its own as soon as it is
// made, so that it overlaps the building of the application object: the icon step with the
// icon file's images, then the caller's own work for the window (the X11 entry
// has fontconfig read its configuration there), then each panel picture in turn, each from
// its base64 text, which is also put together there. The window takes each result at the
// point of its construction where it used to do that work, and gets what the work gave or
// threw there.
class ArtworkInPreparation {
public:
    // Gives a base64 text (the built-in ones are several hundred kilobytes).
    using Text = std::function<std::string()>;

    ArtworkInPreparation(Text iconText, std::vector<Text> pictureTexts, std::function<void()> windowWork = {});
    ~ArtworkInPreparation();
    ArtworkInPreparation(const ArtworkInPreparation&) = delete;
    ArtworkInPreparation& operator=(const ArtworkInPreparation&) = delete;

    // Each waits for its result; each is taken once.
    IconFile icon();
    QImage picture(std::size_t index);
    // The texts themselves, handed over once the work is done with them: the icon's after
    // icon(), the pictures' after finish(). Each is taken once.
    std::string takeIconText() { return std::move(iconText_); }
    std::vector<std::string> takePictureTexts() { return std::move(pictureTexts_); }
    // Waits until all of it is done. Called before Qt's widgets are made: making them may start
    // a process (without a session bus, Qt's accessibility bridge forks to start the bus's
    // launcher), and a process forked while another thread holds a lock inherits it held: an
    // allocator that does not mend its locks in the child (the sanitizers' does not) then
    // leaves the child stuck before its exec, and the start waiting for it for ever.
    void finish();

private:
    void prepare();

    Text iconSource_;
    std::vector<Text> pictureSources_;
    std::string iconText_;
    std::vector<std::string> pictureTexts_;
    std::function<void()> windowWork_;
    std::promise<IconFile> icon_;
    std::vector<std::promise<QImage>> pictures_;
    std::future<IconFile> iconResult_;
    std::vector<std::future<QImage>> pictureResults_;
    PixelStore pixels_;
    std::thread worker_;
};

}  // namespace ui
