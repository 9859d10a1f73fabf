#include "AttributesDialog.h"

#include "ScreenFit.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace hwman {

namespace {

// The width a line edit needs to show text whole: the text, the edit's
// frame on both sides and its text margins.
int TextWidth(const QLineEdit& edit, const QString& text) {
    const int frame = edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &edit);
    const QMargins margins = edit.textMargins();
    // The edit keeps two pixels of its own each side, and one for the cursor.
    return edit.fontMetrics().horizontalAdvance(text) + 2 * frame + margins.left() + margins.right() + 2 * 2 + 1;
}

}  // namespace

AttributesDialog::AttributesDialog(const CHWMANNetwork& path, const std::string& localName, QWidget* parent,
                                   std::function<void(int)> help)
    : QDialog(parent) {
    const AttributeLayout layout = AttributeLayoutFor(path.Type());
    setWindowTitle(QString::fromStdString(layout.title));
    auto* fields = new QFormLayout;
    auto row = [&](const char* label, const std::string& value, const char* name, bool shown) {
        auto* edit = new QLineEdit(QString::fromStdString(value), this);
        edit->setReadOnly(true);
        // The whole value in sight, from its first character (a serial
        // port's leading '/').
        edit->setMinimumWidth(TextWidth(*edit, edit->text()));
        edit->setCursorPosition(0);
        edit->setObjectName(QString::fromUtf8(name));
        auto* l = new QLabel(QString::fromUtf8(label), this);
        fields->addRow(l, edit);
        l->setVisible(shown);
        edit->setVisible(shown);
    };
    row("Type", path.Type(), "type", true);
    row("Priority", std::to_string(path.priority), "priority", true);
    row("Source", localName, "source", true);
    row("Destination", path.DestinationName(), "destination", true);
    row("Heartbeat Interval", std::to_string(path.interval), "interval", true);
    row("Maximum Heartbeat Misses", std::to_string(path.misses), "misses", true);
    row("TCP/IP Port #", path.device, "port", layout.port);
    row("Serial Port", path.device, "serialPort", layout.serial);
    row("Baud Rate", std::to_string(path.baud), "baud", layout.serial);
    row("Volume", path.device, "volume", layout.volume);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Help, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::helpRequested, this, [help] {
        if (help) help(kAttributesHelpId);
    });
    auto* top = new QVBoxLayout(this);
    top->addLayout(fields);
    top->addWidget(buttons);
    // The full height is the serial layout's: the type's rows all shown.
    fullHeight_ = sizeHint().height() + (layout.serial ? 0 : kAttributesShorterBy);
    setFixedHeight(fullHeight_ - layout.shorterBy);
    // Wide enough for the caption in the window manager's title bar.
    setMinimumWidth(std::max(minimumSizeHint().width(), panelaid::CaptionWidth(*this)));
    resize(std::max(width(), minimumWidth()), height());
}

}  // namespace hwman
