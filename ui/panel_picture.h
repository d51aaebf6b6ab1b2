#pragma once

#include <QImage>
#include <QSize>
#include <string>

namespace ui {

// The size a picture is shown at: within 230 wide and 400 high, aspect kept, never
// enlarged; the binding side exact, the other rounded and at least 1.
QSize fittedSize(QSize picture);

// Scales with a Lanczos-3 filter; alpha is kept.
QImage scaledLanczos(const QImage& picture, QSize size);

// Decodes base64 picture text and fits the picture to the panel, with alpha premultiplied (the
// form a pixmap keeps). Throws std::exception with the failing decoder's message.
QImage preparePanelPicture(const std::string& base64Text);

}  // namespace ui
