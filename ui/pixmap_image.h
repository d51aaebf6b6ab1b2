#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace ui {

// What the icon file and the panel picture share: images read and kept as the window's
// pixmaps take them.

// PNG data read by Qt's own PNG reader alone: offering it to every image plugin first would
// load them all into the process. A null image when it cannot be read; error, when given,
// receives the reader's message.
QImage readPng(const QByteArray& data, QString* error = nullptr);

// A picture with alpha in the form a pixmap keeps it (alpha premultiplied), so that the
// window's pixmap takes it as it is instead of converting it on the UI thread. 32-bit ones are
// converted where their pixels lie.
QImage asPixmapKeepsIt(QImage picture);

}  // namespace ui
