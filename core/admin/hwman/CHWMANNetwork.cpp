/*
 * Works out a comm path's screen rectangles, status word and label text from its coordinates,
 * type, device and status. Select and Focus set their flag, mark the path for redraw and show a
 * matching status message.
 */
#include "CHWMANNetwork.h"

#include "CHWMANSystem.h"

namespace hwman {

const std::string& CHWMANNetwork::DestinationName() const { return destination_->Name(); }

void CHWMANNetwork::ComputeRectangles() {
    hot = {x1 + 15, y1 + 35, x2 - 15, y1 - 5};
    label = {x1, y1 + 36, x2, y1 - 6};
}

void CHWMANNetwork::FitLabel(const TextSize& text) {
    const int middle = (x1 + x2) / 2;
    // The hot area is centred on the path's middle and padded by 5 on each side: x1 100, x2 300
    // and a text 80 wide give 155 to 245.
    hot.left = middle - text.width / 2 - 5;
    hot.right = middle + text.width / 2 + 5;
    hot.top = y1 + text.height;
    selection = hot;
}

void CHWMANNetwork::Select(bool on, const FigureServices& s) {
    s.Paint(on ? "A " + type_ + " comm path has been selected." : std::string(kReady));
    redraw = true;
    selected = on;
}

void CHWMANNetwork::Focus(bool on, const FigureServices& s) {
    if (!selected) s.Paint(on ? "Press Space Bar to select the Comm Path." : kReady);
    redraw = true;
    focused = on;
}

std::string CHWMANNetwork::StatusWord() const {
    if (status == kPathAlive) return "Alive";
    if (status == kPathUnknown) return "UNKNOWN";
    return "Dead";
}

namespace {

std::string Label(const std::string& type, bool socket, const std::string& device, const std::string& word) {
    return type + (socket ? " - Port# " : " - ") + device + "- " + word;
}

}  // namespace

std::string CHWMANNetwork::LabelText() const { return Label(type_, IsSocket(), device, StatusWord()); }

std::string CHWMANNetwork::FittedLabel(const TextMeasure& measure, int fontHeight) const {
    const std::string full = LabelText();
    const int room = LabelRoom();
    if (device.empty() || measure(full, fontHeight).width <= room) return full;
    // The most characters of the device, half from its start and half from
    // its end, that leave the label within the room; none at the least.
    const auto shortened = [this](std::size_t keep) {
        // Keeping 5 characters takes the first 3 and the last 2 of the device.
        return Label(type_, IsSocket(), device.substr(0, (keep + 1) / 2) + "..." + device.substr(device.size() - keep / 2),
                     StatusWord());
    };
    std::size_t low = 0, high = device.empty() ? 0 : device.size() - 1;
    // low is always a count known to fit (0 is taken to), high the largest not yet ruled out; mid
    // rounds up so the loop ends.
    while (low < high) {
        const std::size_t mid = (low + high + 1) / 2;
        if (measure(shortened(mid), fontHeight).width <= room)
            low = mid;
        else
            high = mid - 1;
    }
    return shortened(low);
}

std::string CHWMANNetwork::DatabaseDevice() const { return IsSocket() ? "TCPIP:" + device : device; }

int CHWMANNetwork::LabelFontHeight(int zoom) {
    // A zoom of 80 gives 20 / 6 = 3, less 24, which is -21; a zoom of 40 gives -14.
    return static_cast<int>(static_cast<unsigned>(100 - zoom) / 6u) - 24;
}

}  // namespace hwman
