/*
 * Shows a modal choice of SQL Server tag: a combo of the given tags over New, OK, Cancel and Help
 * buttons, each with an object name to find it by. The result says which button ended it. OK gives
 * 1 and stores the combo's text in chosen_, Cancel gives 2 and New gives kEnumNewResult. Help and
 * the help key only call the given function and leave the dialog open.
 */
#include "SqlEnumDialog.h"

#include "CSQL_Enum.h"
#include "ControlNames.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace dbguard {

SqlEnumDialog::SqlEnumDialog(const std::vector<std::string>& tags, std::function<void()> help) {
    setWindowTitle(QStringLiteral("Select SQL Server Hierarchy"));
    auto* layout = new QVBoxLayout(this);
    // Never smaller than what its controls need, at any font.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    auto* row = new QHBoxLayout;
    tags_ = new QComboBox;
    row->addWidget(LabelFor(QStringLiteral("SQL Server &Tag:"), tags_));
    tags_->setObjectName(QStringLiteral("tags"));
    for (const std::string& t : tags) tags_->addItem(QString::fromStdString(t));
    // With no tags nothing is current, so OK would store an empty text.
    tags_->setCurrentIndex(tags.empty() ? -1 : 0);
    row->addWidget(tags_);
    layout->addLayout(row);
    auto* buttons = new QHBoxLayout;
    // Adds in call order, so the row reads New, OK, Cancel, Help.
    const auto button = [&](const char* text, const char* name) {
        auto* b = new QPushButton(QString::fromLatin1(text));
        b->setObjectName(QString::fromLatin1(name));
        buttons->addWidget(b);
        return b;
    };
    QPushButton* create = button("&New ...", "new");
    QPushButton* ok = button("OK", "ok");
    QPushButton* cancel = button("Cancel", "cancel");
    QPushButton* helpButton = button("&Help", "help");
    ok->setDefault(true);
    layout->addLayout(buttons);
    connect(create, &QPushButton::clicked, this, [this] { done(kEnumNewResult); });
    connect(ok, &QPushButton::clicked, this, [this] {
        chosen_ = tags_->currentText().toStdString();
        done(1);
    });
    connect(cancel, &QPushButton::clicked, this, [this] { done(2); });
    connect(helpButton, &QPushButton::clicked, this, [help] { help(); });
    // The standard help key works like the Help button even when focus is in the combo.
    connect(new QShortcut(QKeySequence::HelpContents, this), &QShortcut::activated, this, [help] { help(); });
    adjustSize();
}

}  // namespace dbguard
