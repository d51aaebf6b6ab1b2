#pragma once

#include <QPixmap>
#include <QTime>
#include <functional>
#include <string>
#include <vector>

namespace ui {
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
    };

    explicit AudioMonitorGUI(QWidget* root, const PictureTexts& pictures = PictureTexts::builtIn());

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
