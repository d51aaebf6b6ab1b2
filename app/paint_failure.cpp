#include "app/paint_failure.h"

#include <QGuiApplication>
#include <QScreen>
#include <QString>
#include <atomic>
#include <cstdio>
#include <string>

#include "app/start_error.h"

namespace app {
namespace {

QtMessageHandler before = nullptr;
int screenDepth = 0;
std::atomic<bool> said{false};

bool aboutPainting(const QString& text) {
    return text.startsWith(QLatin1String("QPainter::")) || text.startsWith(QLatin1String("QWidget::paintEngine"));
}

void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (aboutPainting(text) && said.exchange(true)) return;
    if (before != nullptr) {
        before(type, context, text);
    } else {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    }
    if (!aboutPainting(text)) return;
    const std::string reason = "Clerivo's window cannot be drawn on this display: its screen has " +
                               std::to_string(screenDepth) + " bits a pixel, which Qt cannot paint on (" +
                               text.toStdString() + "); further painting warnings are not shown";
    std::fprintf(stderr, "%s\n", reason.c_str());
    std::fflush(stderr);
    appendStartErrorLine(reason);
}

}  // namespace

void reportUnpaintableDisplay() {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) screenDepth = screen->depth();
    before = qInstallMessageHandler(onQtMessage);
}

}  // namespace app
