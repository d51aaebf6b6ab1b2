#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QImageReader>
#include <QLabel>
#include <QPlainTextEdit>
#include <chrono>
#include <fstream>

#include "assets/assets.h"
#include "assets/base64.h"
#include "fakes.h"
#include "qt_application.h"
#include "ui/audio_monitor_gui.h"
#include "ui/icon_file.h"
#include "ui/panel_picture.h"

namespace {

std::string imageBase64(const QImage& image, const char* format) {
    QByteArray file;
    QBuffer buffer(&file);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return assets::encodeBase64(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
}

std::string pngBase64(const QImage& image) { return imageBase64(image, "PNG"); }

TEST(FittedSize, KeepsTheAspectAndNeverEnlarges) {
    const std::pair<QSize, QSize> cases[] = {
        {{200, 300}, {200, 300}}, {{460, 400}, {230, 200}}, {{100, 800}, {50, 400}},
        {{230, 400}, {230, 400}}, {{256, 256}, {230, 230}}, {{250, 250}, {230, 230}},
        {{5000, 1}, {230, 1}},    {{1, 5000}, {1, 400}},
    };
    for (auto [picture, shown] : cases) EXPECT_EQ(ui::fittedSize(picture), shown) << picture.width() << "x" << picture.height();
}

// The icon file is read through the installed services, as every file of the program is.
class IcoReader : public WithQtApplication, public fakes::FakeServicesTest {};

TEST_F(IcoReader, ReadsEveryImageOfTheBuiltInIconAsQtsPluginDoes) {
    const auto bytes = assets::decodeBase64(assets::ICON_BASE64());
    const QByteArray data(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    const QList<QImage> images = ui::decodeIco(data);
    std::vector<std::pair<int, int>> sizes;
    for (const QImage& image : images) sizes.emplace_back(image.width(), image.height());
    EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{{16, 16}, {24, 24}, {32, 32}, {48, 48}, {64, 64}, {72, 72},
                                                       {96, 96}, {128, 128}, {256, 256}}));
    EXPECT_TRUE(ui::decodeIco("not an icon").isEmpty());
    {
        const auto path = std::filesystem::temp_directory_path() / "artwork-test-icon.ico";
        std::ofstream(path, std::ios::binary).write(data.constData(), data.size());
        const QIcon icon = ui::loadIconFile(path);
        std::filesystem::remove(path);
        EXPECT_EQ(icon.availableSizes().size(), 9);
        EXPECT_EQ(icon.pixmap(256).size(), QSize(256, 256));
    }

    // Nothing but a plain file of an icon's size is read: the window goes without its icon.
    {
        const auto dir = std::filesystem::temp_directory_path() / "artwork-test-icons";
        std::filesystem::create_directories(dir / "a directory.ico");
        std::ofstream(dir / "too large.ico", std::ios::binary) << data.toStdString() << std::string(1 << 20, '\0');
        for (const char* name : {"a directory.ico", "too large.ico", "missing.ico"}) {
            const ui::IconFile read = ui::readIconFile(dir / name);
            EXPECT_TRUE(read.images.isEmpty()) << name;
            EXPECT_TRUE(read.bytes.isEmpty()) << name;
            EXPECT_TRUE(ui::iconOf(read).availableSizes().isEmpty()) << name;
        }
        std::filesystem::remove_all(dir);
    }

    // Where Qt has its ICO plugin, its images are the same, as far as the premultiplied form
    // that it reads them through keeps them.
    if (!QImageReader::supportedImageFormats().contains("ico")) GTEST_SKIP() << "this Qt has no ICO plugin";
    QBuffer buffer;
    buffer.setData(data);
    QImageReader reader(&buffer, "ico");
    ASSERT_EQ(reader.imageCount(), images.size());
    for (int index = 0; index < reader.imageCount(); ++index) {
        reader.jumpToImage(index);
        const QImage fromQt = reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(fromQt, images[index].convertToFormat(QImage::Format_ARGB32_Premultiplied)) << "image " << index;
    }
}

TEST(PanelPicture, PngAndOtherFormatsAreReadAndFittedAndBrokenOnesNamed) {
    WithQtApplication qt;
    QImage picture(460, 400, QImage::Format_ARGB32);
    picture.fill(QColor(30, 144, 255));
    const std::string png = pngBase64(picture);
    const auto pngBytes = assets::decodeBase64(png);
    const std::string cutPng = assets::encodeBase64(pngBytes.data(), pngBytes.size() / 2);
    struct Case {
        const char* name;
        std::string text;
        QSize size;  // empty: fails
    } cases[] = {
        {"png", png, {230, 200}},
        {"bmp", imageBase64(picture, "BMP"), {230, 200}},
        {"small bmp", imageBase64(picture.scaled(200, 300), "BMP"), {200, 300}},
        {"png cut in half", cutPng, {}},
        {"no picture", assets::encodeBase64(reinterpret_cast<const std::uint8_t*>("\x89PNG but not"), 12), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.size.isEmpty()) {
            EXPECT_THROW(ui::preparePanelPicture(c.text), std::exception);
            continue;
        }
        const QImage prepared = ui::preparePanelPicture(c.text);
        EXPECT_EQ(prepared.size(), c.size);
        EXPECT_EQ(prepared.pixelColor(prepared.width() / 2, prepared.height() / 2), QColor(30, 144, 255));
    }
}

// Every alpha with colours around it: premultiplied where the pixels lie, the picture comes out
// as Qt's own conversion gives it.
TEST(PanelPicture, PremultipliedInPlaceAsQtConvertsIt) {
    WithQtApplication qt;
    QImage picture(230, 256, QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            picture.setPixel(x, y, qRgba((x * 7 + y) % 256, (x * 13 + y * 3) % 256, (255 - x) % 256, y));
        }
    }
    const QImage expected = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const std::string png = pngBase64(picture);

    const QImage alone = ui::preparePanelPicture(png);
    EXPECT_EQ(alone, expected);

}

TEST(Lanczos, AConstantColourStaysExactlyConstant) {
    WithQtApplication qt;
    // Opaque, so that premultiplied storage loses nothing; the edges must not fade either.
    QImage flat(256, 256, QImage::Format_ARGB32);
    flat.fill(QColor(30, 144, 255));
    QImage scaled = ui::scaledLanczos(flat, {230, 230});
    ASSERT_EQ(scaled.size(), QSize(230, 230));
    for (int y = 0; y < scaled.height(); ++y) {
        for (int x = 0; x < scaled.width(); ++x) {
            ASSERT_EQ(scaled.pixelColor(x, y), QColor(30, 144, 255)) << x << "," << y;
        }
    }
    QImage clear(256, 256, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    EXPECT_EQ(ui::scaledLanczos(clear, {230, 230}).pixelColor(115, 115).alpha(), 0);
}

class ArtworkTest : public WithQtApplication, public fakes::FakeServicesTest {
protected:
    QString consoleText(QWidget& root) { return root.findChild<QPlainTextEdit*>("console")->toPlainText(); }
};

TEST_F(ArtworkTest, EachPictureFailsByItselfWithItsOwnLine) {
    QImage picture(460, 400, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    AudioMonitorGUI::PictureTexts texts{" \n  ", "QUJDR", assets::encodeBase64(reinterpret_cast<const std::uint8_t*>("not a picture"), 13),
                                        pngBase64(picture), "\n   " + pngBase64(picture) + "\n  "};
    QWidget root;
    AudioMonitorGUI gui(&root, texts);
    const QString text = consoleText(root);
    EXPECT_TRUE(text.contains("] Default image data is empty\n"));
    EXPECT_TRUE(text.contains("] Error loading MicOn image: Invalid base64-encoded string"));
    EXPECT_TRUE(text.contains("] Error loading listening image: "));
    EXPECT_FALSE(text.contains("dialer image"));
    EXPECT_FALSE(text.contains("dispo image"));

    bool placeholder = false;
    for (auto* label : root.findChildren<QLabel*>()) placeholder = placeholder || label->text() == "\nIMAGE\nPLACEHOLDER";
    EXPECT_TRUE(placeholder);

    gui.show_default_image();
    EXPECT_TRUE(consoleText(root).endsWith("] Default image not loaded\n"));
    gui.show_micOn_image();
    EXPECT_TRUE(consoleText(root).endsWith("] Listening image not loaded\n"));
    const QString before = consoleText(root);
    gui.show_dialer_image();  // 460x400, shown at 230x200, above the placeholder
    EXPECT_EQ(consoleText(root), before);
    auto* image = root.findChild<QLabel*>("image_label");
    EXPECT_EQ(image->pixmap().size(), QSize(230, 200));
}

TEST_F(ArtworkTest, TheBuiltInPicturesAllComeOutAt230) {
    QWidget root;
    AudioMonitorGUI gui(&root);
    EXPECT_EQ(consoleText(root), "");
    auto* image = root.findChild<QLabel*>("image_label");
    EXPECT_EQ(image->pixmap().size(), QSize(230, 230));
}

TEST_F(ArtworkTest, AChangedIconFileIsReplacedAtTheNextStartAndAnIntactOneLeftAlone) {
    const auto bytes = assets::decodeBase64(assets::ICON_BASE64());
    const std::string icon(bytes.begin(), bytes.end());
    const auto path = dataDir() / "ClerivoIcon.ico";
    const auto longAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 365);
    std::filesystem::create_directories(dataDir());
    // Cut short by one byte, then its first or its last byte changed: each is written again;
    // the icon as built in is not touched (its time stays where the test put it).
    const char last = icon.back() == 'X' ? 'Y' : 'X';
    for (const std::string& found :
         {icon.substr(0, icon.size() - 1), "X" + icon.substr(1), icon.substr(0, icon.size() - 1) + last, icon}) {
        std::ofstream(path, std::ios::binary) << found;
        std::filesystem::last_write_time(path, longAgo);
        QWidget root;
        AudioMonitorGUI gui(&root);
        EXPECT_EQ(readFile(path), icon);
        EXPECT_EQ(std::filesystem::last_write_time(path) == longAgo, found == icon) << found.size();
        EXPECT_EQ(root.windowIcon().availableSizes().size(), 9) << found.size();
    }
    // Found intact, the file gives its images from the bytes it was found to hold, the same
    // as those read back from it when it has just been written.
    const ui::IconFile intact = ui::writeIconFile(assets::ICON_BASE64());
    std::filesystem::remove(path);
    const ui::IconFile written = ui::writeIconFile(assets::ICON_BASE64());
    EXPECT_EQ(intact.path, written.path);
    EXPECT_EQ(intact.images.size(), 9);
    EXPECT_EQ(intact.images, written.images);
}

// An icon file that cannot be written (a full disk, a read-only profile; here what is in the
// way of its write) stops nothing: the window takes the built-in icon and says why, once.
TEST_F(ArtworkTest, AnIconFileThatCannotBeWrittenLeavesTheBuiltInIconAndIsSaidOnce) {
    const std::filesystem::path icon = dataDir() / "ClerivoIcon.ico";
    const std::filesystem::path partial =
        dataDir() / ("ClerivoIcon.ico." + std::to_string(processes.thisProcess().pid) + ".partial");
    for (const std::filesystem::path& inTheWay : {icon, partial}) {
        SCOPED_TRACE(inTheWay.string());
        std::filesystem::remove_all(dataDir());
        std::filesystem::create_directories(inTheWay / "inside");
        recorder.events.clear();
        QWidget root;
        AudioMonitorGUI gui(&root);
        EXPECT_EQ(root.windowIcon().availableSizes().size(), 9);
        const std::string said = "The icon file could not be written, so the window shows the built-in icon: ";
        const auto out = recorder.only("out ");
        ASSERT_EQ(out.size(), 1u) << testing::PrintToString(out);
        EXPECT_EQ(out[0].rfind("out " + said, 0), 0u) << out[0];
        EXPECT_NE(out[0].find("ClerivoIcon.ico"), std::string::npos) << out[0];
        const QString console = root.findChild<QPlainTextEdit*>("console")->toPlainText();
        EXPECT_EQ(console.count(QString::fromStdString(said)), 1) << console.toStdString();
        EXPECT_TRUE(std::filesystem::is_directory(inTheWay));
    }
}

}  // namespace
