// A control's name and dialog id, by which tests and help find it, labels
// with their buddies, lists sized by their font, and the Apply and Clear row
// both kinds of page end with.
#pragma once

#include <QBoxLayout>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QString>

#include <algorithm>

namespace dbguard {

template <typename W>
W* Named(W* w, const char* name, int id) {
    w->setObjectName(QString::fromLatin1(name));
    w->setProperty("controlId", id);
    return w;
}

// A label whose mnemonic ('&') moves the focus to buddy.
inline QLabel* LabelFor(const QString& text, QWidget* buddy) {
    auto* label = new QLabel(text);
    label->setBuddy(buddy);
    return label;
}

// A list never shorter than `rows` rows of its font (nor narrower than
// `columns` average characters), whatever the font.
template <typename List>
List* ShowingRows(List* list, int rows, int columns) {
    const QFontMetrics m(list->font());
    const int frame = 2 * list->frameWidth();
    const QSize least = list->minimumSizeHint();
    list->setMinimumHeight(std::max(least.height(), rows * m.lineSpacing() + frame + m.lineSpacing() / 2));
    list->setMinimumWidth(std::max(least.width(), columns * m.averageCharWidth() + frame));
    return list;
}

// Adds a row to layout: `leading` (when given) at its left, Apply (the
// default button) and Clear at its right; returns Clear.
inline QPushButton* AddApplyClearRow(QBoxLayout* layout, QPushButton** apply, QWidget* leading = nullptr) {
    *apply = Named(new QPushButton(QStringLiteral("Appl&y")), "apply", 1026);
    (*apply)->setDefault(true);
    auto* clear = Named(new QPushButton(QStringLiteral("&Clear")), "clear", 1027);
    auto* buttons = new QHBoxLayout;
    if (leading != nullptr) buttons->addWidget(leading);
    buttons->addStretch();
    buttons->addWidget(*apply);
    buttons->addWidget(clear);
    layout->addLayout(buttons);
    return clear;
}

}  // namespace dbguard
