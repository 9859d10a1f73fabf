// Checks of a window's layout by its widgets' geometry (not by pixels):
// every visible text, list, field and button lies wholly inside the window
// and has at least the size its contents ask for, and no label shows its
// mnemonic '&' for want of a buddy; every toolbar button shows its picture
// on the bar.
#pragma once

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>

#include <string>
#include <vector>

namespace panelaid {

inline std::string WidgetName(const QWidget* w) {
    std::string name = w->metaObject()->className();
    if (!w->objectName().isEmpty()) name.append(" ").append(w->objectName().toStdString());
    if (auto* label = qobject_cast<const QLabel*>(w)) name += " \"" + label->text().left(40).toStdString() + "\"";
    if (auto* button = qobject_cast<const QAbstractButton*>(w))
        name += " \"" + button->text().toStdString() + "\"";
    return name;
}

// Whether the widget is one the checks look at: what shows a text or a
// list, or takes input.
inline bool ShowsContent(const QWidget* w) {
    return qobject_cast<const QLabel*>(w) || qobject_cast<const QAbstractItemView*>(w) ||
           qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QGroupBox*>(w) ||
           qobject_cast<const QTabBar*>(w);
}

// The visible widgets of window that stick out of it or got less room than
// their contents need (a cut text, a list squeezed to a strip); each with
// what is wrong.
inline std::vector<std::string> CutOrOutside(const QWidget& window) {
    std::vector<std::string> faults;
    const QRect inside = window.rect();
    for (const QWidget* w : window.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&window) || !ShowsContent(w) || w->window() != &window) continue;
        // An editable combo box's own field is sized by the box.
        if (qobject_cast<const QComboBox*>(w->parentWidget()) != nullptr) continue;
        // So is a table's header by its table.
        if (qobject_cast<const QHeaderView*>(w) != nullptr &&
            qobject_cast<const QAbstractItemView*>(w->parentWidget()) != nullptr)
            continue;
        const QRect r(w->mapTo(&window, QPoint(0, 0)), w->size());
        const auto fault = [&](const std::string& what) {
            faults.push_back(WidgetName(w) + ": " + what + " (" + std::to_string(r.x()) + "," +
                             std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
                             std::to_string(r.height()) + " in " + std::to_string(inside.width()) + "x" +
                             std::to_string(inside.height()) + ")");
        };
        if (!inside.contains(r)) fault("outside the window");
        // A label that does not wrap needs its whole text; anything else at
        // least what its layout gives as its least size.
        const auto* label = qobject_cast<const QLabel*>(w);
        const QSize need = label != nullptr && !label->wordWrap() ? w->sizeHint() : w->minimumSizeHint();
        if (w->width() < need.width() || w->height() < need.height())
            fault("smaller than its contents need (" + std::to_string(need.width()) + "x" +
                  std::to_string(need.height()) + ")");
        if (w->width() < w->minimumWidth() || w->height() < w->minimumHeight()) fault("below its minimum size");
    }
    return faults;
}

// Labels of window that show a literal '&': a single '&' with no buddy to
// make it a mnemonic.
inline std::vector<std::string> LiteralAmpersands(const QWidget& window) {
    std::vector<std::string> faults;
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&window) || label->buddy() != nullptr) continue;
        const QString text = QString(label->text()).replace(QStringLiteral("&&"), QString());
        if (text.contains(QLatin1Char('&'))) faults.push_back(WidgetName(label));
    }
    return faults;
}

// The toolbar's buttons that show no picture or lie beyond its edge (hidden
// behind its extension chevron), and the chevron itself when it shows.
inline std::vector<std::string> ToolbarFaults(const QToolBar& bar) {
    std::vector<std::string> faults;
    for (QAction* a : bar.actions()) {
        if (a->isSeparator()) continue;
        const QWidget* button = bar.widgetForAction(a);
        const std::string name = a->toolTip().toStdString();
        if (a->icon().isNull()) faults.push_back(name + ": no picture");
        if (button == nullptr || !button->isVisible() || !bar.rect().contains(button->geometry()))
            faults.push_back(name + ": not on the bar");
    }
    for (const QToolButton* b : bar.findChildren<QToolButton*>(QStringLiteral("qt_toolbar_ext_button")))
        if (b->isVisible()) faults.push_back("the extension chevron shows");
    return faults;
}

}  // namespace panelaid
