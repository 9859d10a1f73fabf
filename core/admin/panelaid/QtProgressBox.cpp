/*
 * Application-modal start/stop box: Open sets the texts and starts the timer, each tick advances
 * the animation and repaints the picture strip, and Close stops and hides.
 */
#include "QtProgressBox.h"

#include "ScreenFit.h"

#include <QPainter>

namespace panelaid {

QtProgressBox::QtProgressBox(QWidget* owner) : QDialog(owner) {
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(kWidth, kHeight);
    timer_.setInterval(ProgressAnimation::kTickMs);
    connect(&timer_, &QTimer::timeout, this, [this] { OnTick(); });
}

void QtProgressBox::Open(bool start) {
    setWindowTitle(start ? "Starting Holdervane" : "Stopping Holdervane");
    text_ = start ? "Attempting to Start Holdervane." : "Attempting to Stop Holdervane.";
    // The counter is reset so that each opening starts from the first picture.
    animation_.SetCounter(0);
    FitToScreen(*this);
    timer_.start();
    show();
}

void QtProgressBox::Close() {
    timer_.stop();
    hide();
}

void QtProgressBox::OnTick() {
    animation_.Tick();
    // Only the 45-pixel strip on the left is repainted; the text is left alone.
    update(QRect(0, 0, 45, height()));
}

QPoint QtProgressBox::MarkCentre(int picture) {
    // Out-of-range pictures draw as picture 0. For example, picture 5 gives (1*8+4, 1*8+8) = (12,
    // 16), and picture -1 gives (4, 8).
    const int p = picture < 0 || picture >= ProgressAnimation::kPictures ? 0 : picture;
    return QPoint((p % 4) * 8 + 4, (p / 4) * 8 + 8);
}

void QtProgressBox::DrawPicture(QPainter& painter, QPoint origin, int picture) {
    painter.fillRect(QRect(origin, QSize(kPictureSize, kPictureSize)), QColor(192, 192, 192));
    painter.setPen(QColor(0, 0, 128));
    painter.drawRect(QRect(origin, QSize(kPictureSize - 1, kPictureSize - 1)));
    const QPoint c = origin + MarkCentre(picture);
    painter.fillRect(QRect(c.x() - 3, c.y() - 3, 6, 6), MarkColour());
}

void QtProgressBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    DrawPicture(painter, PictureOrigin(), animation_.Picture());
    painter.setPen(palette().color(QPalette::WindowText));
    // The ascent moves the baseline so that the top of the text sits at y 16.
    painter.drawText(QPoint(57, 16 + fontMetrics().ascent()), text_);
}

}  // namespace panelaid
