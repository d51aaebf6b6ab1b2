#include "ui/audio_monitor_gui.h"

#include <QApplication>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextCursor>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTime>
#include <QVBoxLayout>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <utility>

#include "assets/assets.h"
#include "platform/path_text.h"
#include "platform/services.h"
#include "ui/icon_file.h"
#include "ui/panel_picture.h"

namespace {

const char* const kConsoleText = "#cdd6f4";

// Qt draws the insertion cursor by inverting what lies under it; the console's cursor has a
// colour of its own, so it draws it itself, while the console has the focus.
class ConsoleEdit : public QPlainTextEdit {
public:
    explicit ConsoleEdit(QWidget* parent) : QPlainTextEdit(parent) {
        setCursorWidth(0);
        connect(this, &QPlainTextEdit::cursorPositionChanged, viewport(), qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPlainTextEdit::paintEvent(event);
        if (!hasFocus()) return;
        QRect cursor = cursorRect();
        cursor.setWidth(2);
        QPainter(viewport()).fillRect(cursor, QColor("#f5e0dc"));
    }
    void focusInEvent(QFocusEvent* event) override {
        QPlainTextEdit::focusInEvent(event);
        viewport()->update();
    }
    void focusOutEvent(QFocusEvent* event) override {
        QPlainTextEdit::focusOutEvent(event);
        viewport()->update();
    }
};

QFont consolas(int points, bool bold = false) {
    QFont font;
    // Consolas where it is installed; otherwise the nearest monospaced family.
    font.setFamilies({"Consolas", "DejaVu Sans Mono", "Liberation Mono", "monospace"});
    font.setStyleHint(QFont::Monospace);
    font.setPointSize(points);
    font.setBold(bold);
    return font;
}

QString css(const char* text) { return QString::fromLatin1(text); }

void paintBackground(QWidget* widget, const char* background) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, QColor(background));
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

void setTextColour(QWidget* widget, const char* colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, QColor(colour));
    widget->setPalette(palette);
}

QFrame* frame(QWidget* parent, const char* background) {
    auto* made = new QFrame(parent);
    made->setFrameShape(QFrame::NoFrame);
    paintBackground(made, background);
    return made;
}

QLabel* label(QWidget* parent, const QString& text, const QFont& font, const char* fg, const char* bg) {
    auto* made = new QLabel(text, parent);
    made->setFont(font);
    paintBackground(made, bg);
    setTextColour(made, fg);
    return made;
}

QVBoxLayout* column(QWidget* parent) {
    auto* layout = new QVBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

// Adds a widget with empty space above and below it, as a packing layout's margins would.
void addPadded(QVBoxLayout* layout, QWidget* widget, int above, int below, Qt::Alignment align = {}, int stretch = 0) {
    if (above > 0) layout->addSpacing(above);
    layout->addWidget(widget, stretch, align);
    if (below > 0) layout->addSpacing(below);
}

const std::map<std::string, const char*>& tagColours() {
    static const std::map<std::string, const char*> colours{
        {"title", "#8F00FF"},   {"info", "#89dceb"},  {"success", "#a6e3a1"},
        {"warning", "#FF0000"}, {"error", "#f38ba8"}, {"timestamp", "#6c7086"},
    };
    return colours;
}

QTextCharFormat tagFormat(const std::string& tag) {
    QTextCharFormat format;
    auto found = tagColours().find(tag);
    format.setForeground(QColor(found != tagColours().end() ? found->second : kConsoleText));
    return format;
}

}  // namespace

AudioMonitorGUI::PictureTexts AudioMonitorGUI::PictureTexts::builtIn() {
    return {assets::IMAGE_BASE64(), assets::IMAGE_MICON_BASE64(), assets::IMAGE_MICOFF_BASE64(),
            assets::IMAGE_DIALER_BASE64(), assets::IMAGE_ATTENDANT_BASE64()};
}

AudioMonitorGUI::AudioMonitorGUI(QWidget* root_, const PictureTexts& pictures)
    : IMAGE_BASE64(pictures.defaultImage),
      IMAGE_MICON_BASE64(pictures.micOn),
      IMAGE_MICOFF_BASE64(pictures.micOff),
      IMAGE_DIALER_BASE64(pictures.dialer),
      IMAGE_ATTENDANT_BASE64(pictures.attendant) {
    ui::IconFile iconFile = ui::writeIconFile(assets::ICON_BASE64());
    root = root_;
    root->setWindowTitle(QString("Clerivo - ") + kVendorAddress);
    const std::filesystem::path iconPath = iconFile.path;
    const std::string iconNotWritten = iconFile.notWritten;
    const QIcon icon = ui::iconOf(std::move(iconFile));
    if (icon.availableSizes().isEmpty()) {
        throw std::runtime_error("cannot set the window icon from " + platform::pathText(iconPath));
    }
    root->setWindowIcon(icon);
    QApplication::processEvents();

    // Centred on the primary monitor, which need not start at the screen's origin.
    const QRect screen = QApplication::primaryScreen()->geometry();
    root->resize(1000, 600);
    root->move(screen.x() + screen.width() / 2 - 500, screen.y() + screen.height() / 2 - 300);
    paintBackground(root, "#1e1e2e");
    setup_ui();
    if (!iconNotWritten.empty()) {
        const std::string line = "The icon file could not be written, so the window shows the built-in icon: " +
                                 iconNotWritten;
        platform::say(line);
        log(line, "warning");
    }
}

void AudioMonitorGUI::setup_ui() {
    auto* window = column(root);
    window->setContentsMargins(10, 10, 10, 0);

    auto* main_frame = frame(root, "#1e1e2e");
    window->addWidget(main_frame, 1);
    auto* columns = new QHBoxLayout(main_frame);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);

    auto* left_frame = frame(main_frame, "#1e1e2e");
    columns->addWidget(left_frame, 1);
    columns->addSpacing(5 + 5);
    auto* left = column(left_frame);
    addPadded(left, label(left_frame, "CLERIVO CONSOLE", consolas(12, true), "#89dceb", "#1e1e2e"), 0, 5,
              Qt::AlignHCenter);
    // A plain text edit lays out line by line, so appending stays cheap however long the
    // console grows while watching.
    console = new ConsoleEdit(left_frame);
    console->setFont(consolas(10));
    console->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    console->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    console->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    console->setObjectName("console");
    console->setStyleSheet(css("QPlainTextEdit#console { color: #cdd6f4; background: #11111b; border: 1px solid #45475a; padding: 2px; }"
                               "QPlainTextEdit#console:focus { border: 1px solid #89dceb; }"));
    QTextCharFormat typed = tagFormat("");
    console->setCurrentCharFormat(typed);
    left->addWidget(console, 1);

    auto* right_frame = frame(main_frame, "#1e1e2e");
    right_frame->setFixedWidth(250);
    columns->addWidget(right_frame);
    auto* right = column(right_frame);

    auto* status_frame = frame(right_frame, "#181825");
    addPadded(right, status_frame, 0, 10);
    auto* status = column(status_frame);

    auto* button_frame = new QWidget(root);
    window->addSpacing(10);
    window->addWidget(button_frame, 0, Qt::AlignHCenter);
    auto* buttons = column(button_frame);
    reset_button = new QPushButton("Reset Coordinates", button_frame);
    reset_button->setObjectName("reset_button");
    reset_button->setFont(consolas(9, true));
    reset_button->setStyleSheet(css("QPushButton { color: #6c7086; background: #181825; padding: 4px 8px; }"));
    buttons->addWidget(reset_button);

    addPadded(status, label(status_frame, "STATUS", consolas(9, true), "#6c7086", "#181825"), 5, 5,
              Qt::AlignHCenter);
    status_label = label(status_frame, "\u25CF MONITORING", consolas(11, true), "#a6e3a1", "#181825");
    status_label->setObjectName("status_label");
    addPadded(status, status_label, 0, 5, Qt::AlignHCenter);

    image_container = frame(right_frame, "#181825");
    addPadded(right, image_container, 0, 10, {}, 1);
    auto* images = column(image_container);
    image_label = new QLabel(image_container);
    image_label->setObjectName("image_label");
    image_label->setAlignment(Qt::AlignCenter);
    paintBackground(image_label, "#181825");
    images->addWidget(image_label, 1, Qt::AlignHCenter);

    _load_images();

    auto* stats_frame = frame(right_frame, "#181825");
    right->addWidget(stats_frame);
    auto* stats = column(stats_frame);
    addPadded(stats, label(stats_frame, "STATISTICS", consolas(9, true), "#6c7086", "#181825"), 5, 5,
              Qt::AlignHCenter);
    stats_text = label(stats_frame, "Checks: 0\nAlerts: 0", consolas(9), "#cdd6f4", "#181825");
    stats_text->setObjectName("stats_text");
    stats_text->setAlignment(Qt::AlignLeft);
    addPadded(stats, stats_text, 0, 5, Qt::AlignHCenter);
}

void AudioMonitorGUI::_load_images() {
    struct Picture {
        const std::string& text;
        QPixmap& slot;
        const char* emptyLine;
        const char* failedLine;
        bool isDefault;
    };
    const Picture pictures[] = {
        {IMAGE_BASE64, photo_default, "Default image data is empty", "Error loading default image: ", true},
        {IMAGE_MICON_BASE64, photo_micOn, "MicOn image data is empty", "Error loading MicOn image: ", false},
        {IMAGE_MICOFF_BASE64, photo_micOff, "Listening image data is empty", "Error loading listening image: ", false},
        {IMAGE_DIALER_BASE64, photo_dialer, "Dialer image data is empty", "Error loading dialer image: ", false},
        {IMAGE_ATTENDANT_BASE64, photo_dispo, "Attendant image data is empty", "Error loading dispo image: ", false},
    };
    for (std::size_t index = 0; index < std::size(pictures); ++index) {
        const Picture& picture = pictures[index];
        if (picture.text.find_first_not_of(" \t\r\n\v\f") == std::string::npos) {
            log(picture.emptyLine, "warning");
            if (picture.isDefault) _show_placeholder();
            continue;
        }
        try {
            picture.slot = QPixmap::fromImage(ui::preparePanelPicture(picture.text));
            if (picture.isDefault) image_label->setPixmap(picture.slot);
        } catch (const std::exception& error) {
            log(picture.failedLine + std::string(error.what()), "error");
            if (picture.isDefault) _show_placeholder();
        }
    }
}

void AudioMonitorGUI::_show_placeholder() {
    auto* placeholder = label(image_container, "\nIMAGE\nPLACEHOLDER", consolas(14), "#6c7086", "#181825");
    placeholder->setAlignment(Qt::AlignCenter);
    static_cast<QVBoxLayout*>(image_container->layout())->addWidget(placeholder, 1, Qt::AlignHCenter);
}

// Lays out what changed and draws the widget before returning, so that a line is on screen
// even while its caller goes on to hold the UI thread.
void AudioMonitorGUI::drawNow(QWidget* widget) {
    if (root->layout() != nullptr) root->layout()->activate();
    widget->repaint();
}

void AudioMonitorGUI::log(const std::string& message, const std::string& tag) {
    logAt(QTime::currentTime(), message, tag);
}

void AudioMonitorGUI::logAt(const QTime& at, const std::string& message, const std::string& tag) {
    QTextCursor end(console->document());
    end.movePosition(QTextCursor::End);
    end.insertText(at.toString("[HH:mm:ss] "), tagFormat("timestamp"));
    end.insertText(QString::fromStdString(message) + "\n", tagFormat(tag));
    console->verticalScrollBar()->setValue(console->verticalScrollBar()->maximum());
    drawNow(console);
}

void AudioMonitorGUI::update_status(const std::string& status, const std::string& color) {
    status_label->setText(QString::fromUtf8("\u25CF ") + QString::fromStdString(status));
    setTextColour(status_label, color.c_str());
    drawNow(status_label);
}

void AudioMonitorGUI::show_statistics(long long checks, long long alerts) {
    const QString text = QString("Checks: %1\nAlerts: %2").arg(checks).arg(alerts);
    if (stats_text->text() != text) stats_text->setText(text);
}

void AudioMonitorGUI::showSlot(const QPixmap& slot, const char* emptyLine) {
    if (slot.isNull()) {
        log(emptyLine, "error");
        return;
    }
    image_label->setPixmap(slot);
    drawNow(image_label);
}

void AudioMonitorGUI::show_default_image() { showSlot(photo_default, "Default image not loaded"); }
void AudioMonitorGUI::show_micOn_image() { showSlot(photo_micOn, "Listening image not loaded"); }
void AudioMonitorGUI::show_micOff_image() { showSlot(photo_micOff, "Listening image not loaded"); }
void AudioMonitorGUI::show_dialer_image() { showSlot(photo_dialer, "Listening image not loaded"); }
void AudioMonitorGUI::show_dispo_image() { showSlot(photo_dispo, "Listening image not loaded"); }
