#pragma once

#include <QPixmap>
#include <QTime>
#include <functional>
#include <string>
#include <vector>

namespace ui {
class ArtworkInPreparation;
}

class QLabel;
class QPushButton;
class QPlainTextEdit;
class QWidget;

// The main window's content and the operations through which the program reports: the log
// console, the status indicator, the image panel and its five prepared images.
class AudioMonitorGUI {
public:
    // The five picture texts, in the order in which they are prepared.
    struct PictureTexts {
        std::string defaultImage, micOn, micOff, dialer, attendant;
        static PictureTexts builtIn();
        std::vector<std::function<std::string()>> inOrder() const;
    };
    // The built-in picture texts in that order, each put together when it is asked for.
    static std::vector<std::function<std::string()>> builtInPictures();

    explicit AudioMonitorGUI(QWidget* root, const PictureTexts& pictures = PictureTexts::builtIn());
    // With the icon step and the pictures already under way (the program's start).
    AudioMonitorGUI(QWidget* root, ui::ArtworkInPreparation& artwork);

    void log(const std::string& message, const std::string& tag = "info");
    // A console line that was logged at the given time and is appended only now.
    void logAt(const QTime& at, const std::string& message, const std::string& tag);
    void update_status(const std::string& status, const std::string& color);
    void show_default_image();
    void show_micOn_image();
    void show_micOff_image();
    void show_dialer_image();
    void show_dispo_image();
    // The statistics box: "Checks: {checks}" and "Alerts: {alerts}" on two lines; drawn only
    // when the text changes.
    void show_statistics(long long checks, long long alerts);

    QWidget* root;
    // "Reset Coordinates"; what it does is connected by the application shell.
    QPushButton* reset_button = nullptr;

private:
    void setup_ui();
    void _load_images();
    void _show_placeholder();
    void drawNow(QWidget* widget);
    void showSlot(const QPixmap& slot, const char* emptyLine);

    // The artwork's preparation, while the constructor runs.
    ui::ArtworkInPreparation* artwork_ = nullptr;

    std::string ICON_BASE64;
    std::string IMAGE_BASE64;
    std::string IMAGE_MICON_BASE64;
    std::string IMAGE_MICOFF_BASE64;
    std::string IMAGE_DIALER_BASE64;
    std::string IMAGE_ATTENDANT_BASE64;

    QPixmap photo_default;
    QPixmap photo_micOn;
    QPixmap photo_micOff;
    QPixmap photo_dialer;
    QPixmap photo_dispo;

    QPlainTextEdit* console = nullptr;
    QLabel* status_label = nullptr;
    QLabel* image_label = nullptr;
    QLabel* stats_text = nullptr;
    QWidget* image_container = nullptr;
};

// The vendor's web address, shown in the window title after "Clerivo - ".
inline constexpr const char* kVendorAddress = "https://www.clerivo.example";
