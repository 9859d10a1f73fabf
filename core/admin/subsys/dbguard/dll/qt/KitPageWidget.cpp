/*
 * KitPageWidget shows one hierarchy page; given a CSQL_ActiveActive it also shows the database and
 * volume lists. User actions reach the page through the forward callback passed in, which in
 * KitSheetDialog runs the action and then calls Sync on every page widget. Sync copies the page's
 * state into the controls with syncing_ set, so the signals those changes raise are not forwarded
 * back. For list clicks, ChangedRow compares the widget against the page's list to find the row
 * that was toggled, and only that row is forwarded.
 */
#include "KitPageWidget.h"

#include "CSQL_ActiveActive.h"
#include "ControlNames.h"

#include <QCheckBox>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace dbguard {

namespace {

// Multi-selection makes each click toggle one item without clearing the others, which ChangedRow
// depends on.
QListWidget* MultiList(const char* name, int id) {
    auto* list = Named(new QListWidget, name, id);
    list->setSelectionMode(QAbstractItemView::MultiSelection);
    return list;
}

}  // namespace

// With activeActive null, the widget builds the active/standby form: no database or volume lists
// and a tag label without a colon.
KitPageWidget::KitPageWidget(CKitPage& page, CSQL_ActiveActive* activeActive, Forward forward)
    : page_(page), activeActive_(activeActive) {
    auto* layout = new QVBoxLayout(this);
    auto* title = Named(new QLabel(activeActive ? QStringLiteral("Active/Active Configuration")
                                                : QStringLiteral("Active/Standby Configuration")),
                        "title", 101);
    title->setAlignment(Qt::AlignCenter);
    QFont big = title->font();
    // The title font is 1.6 times the normal size, however the font's size is given.
    big.setPointSizeF(big.pointSizeF() * 1.6);
    title->setFont(big);
    layout->addWidget(title);
    auto* grid = new QGridLayout;
    primary_ = Named(new QLineEdit, "primary", 1000);
    secondary_ = Named(new QLineEdit, "secondary", 1001);
    // The system names are display only; Sync fills them from the page.
    primary_->setEnabled(false);
    secondary_->setEnabled(false);
    grid->addWidget(LabelFor(QStringLiteral("&Primary System Name:"), primary_), 0, 0);
    grid->addWidget(primary_, 0, 1);
    grid->addWidget(LabelFor(QStringLiteral("&Secondary System Name:"), secondary_), 1, 0);
    grid->addWidget(secondary_, 1, 1);
    layout->addLayout(grid);
    executive_ =
        Named(new QCheckBox(QStringLiteral("&Restore SQLExecutive with MSSQLServer")), "restoreExecutive", 1006);
    dtc_ = Named(new QCheckBox(QStringLiteral("Rest&ore DTC with MSSQLServer")), "restoreDtc", 1009);
    // Compact rows: the sheet, sized by this page, fits a small screen.
    auto* restores = new QHBoxLayout;
    restores->addWidget(executive_);
    restores->addWidget(dtc_);
    restores->addStretch();
    layout->addLayout(restores);
    if (activeActive_ != nullptr) {
        auto* group = new QGroupBox(QStringLiteral("Unprotected Databases"));
        auto* lists = new QGridLayout(group);
        // Each list is at least 6 rows of its font high; the databases list is 24 average
        // characters wide and the volumes list 12.
        databases_ = ShowingRows(MultiList("databases", 1019), 6, 24);
        volumes_ = ShowingRows(MultiList("volumes", 1020), 6, 12);
        lists->addWidget(LabelFor(QStringLiteral("Data&base Name"), databases_), 0, 0);
        lists->addWidget(LabelFor(QStringLiteral("&Volume"), volumes_), 0, 1);
        lists->addWidget(databases_, 1, 0);
        lists->addWidget(volumes_, 1, 1);
        layout->addWidget(group);
    }
    pipe_ = Named(new QPushButton(QStringLiteral("&Named Pipe ...")), "namedPipe", 1007);
    ip_ = Named(new QPushButton(QStringLiteral("TCP/&IP Socket ...")), "tcpip", 1008);
    auto* kits = new QHBoxLayout;
    kits->addWidget(pipe_);
    kits->addWidget(ip_);
    layout->addLayout(kits);
    dependencies_ = ShowingRows(MultiList("dependencies", 1025), 4, 24);
    layout->addWidget(LabelFor(QStringLiteral("D&ependency Tags:"), dependencies_));
    delete_ = Named(new QPushButton(QStringLiteral("&Delete")), "delete", 1018);
    auto* dependencyRow = new QHBoxLayout;
    dependencyRow->addWidget(dependencies_, 1);
    dependencyRow->addWidget(delete_, 0, Qt::AlignTop);
    layout->addLayout(dependencyRow);
    auto* tagRow = new QHBoxLayout;
    tag_ = Named(new QLineEdit, "tag", 1024);
    tagRow->addWidget(
        LabelFor(activeActive_ ? QStringLiteral("Holdervane &Tag:") : QStringLiteral("Holdervane &Tag"), tag_));
    tagRow->addWidget(tag_);
    layout->addLayout(tagRow);
    service_ = Named(new QCheckBox(QStringLiteral("&Bring In Service")), "bringInService", 1021);
    // The service checkbox sits at the left of the Apply and Clear row.
    QPushButton* clear = AddApplyClearRow(layout, &apply_, service_);

    // Ties a checkbox to an int member of CKitPage through a pointer to member; toggling writes 1
    // or 0.
    const auto check = [this, forward](QCheckBox* box, int CKitPage::*member) {
        connect(box, &QCheckBox::toggled, this, [this, forward, member](bool on) {
            // Sync's setChecked also emits toggled; without the syncing_ check, each Sync would
            // forward again and start another Sync.
            if (!syncing_) forward([this, member, on] { page_.*member = on ? 1 : 0; });
        });
    };
    check(executive_, &CKitPage::restoreExecutive);
    check(dtc_, &CKitPage::restoreDtc);
    check(service_, &CKitPage::bringIntoService);
    // textEdited fires only for user edits, not for setText. It calls the page directly, without
    // forward, so no Sync runs on every keystroke.
    connect(tag_, &QLineEdit::textEdited, this, [this](const QString& t) { page_.OnTagEdited(t.toStdString()); });
    connect(tag_, &QLineEdit::editingFinished, this, [this, forward] {
        if (!syncing_) forward([this] { page_.OnTagKillFocus(); });
    });
    connect(dependencies_, &QListWidget::itemSelectionChanged, this, [this, forward] {
        if (syncing_) return;
        // A row of -1 means nothing differs from the page, as after a Sync, so nothing is
        // forwarded.
        const int row = ChangedRow(dependencies_, page_.dependencyList);
        if (row >= 0)
            forward([this, row] { page_.OnDependencySelected(row, dependencies_->item(row)->isSelected()); });
    });
    if (activeActive_ != nullptr) {
        for (QListWidget* list : {databases_, volumes_}) {
            connect(list, &QListWidget::itemSelectionChanged, this, [this, forward, list] {
                if (syncing_) return;
                const bool isDatabases = list == databases_;
                // The same handler serves both lists; the list that sent the signal decides which
                // page list it is compared with and which side LinkSelection is told.
                const int row = ChangedRow(list, isDatabases ? activeActive_->databaseList : activeActive_->volumeList);
                if (row >= 0)
                    forward([this, list, isDatabases, row] {
                        activeActive_->LinkSelection(isDatabases, row, list->item(row)->isSelected());
                    });
            });
        }
    }
    connect(delete_, &QPushButton::clicked, this, [this, forward] { forward([this] { page_.OnDelete(); }); });
    connect(pipe_, &QPushButton::clicked, this, [this, forward] { forward([this] { page_.OnNamedPipe(); }); });
    connect(ip_, &QPushButton::clicked, this, [this, forward] { forward([this] { page_.OnTcpIp(); }); });
    connect(apply_, &QPushButton::clicked, this, [this, forward] { forward([this] { page_.OnApply(); }); });
    connect(clear, &QPushButton::clicked, this, [this, forward] { forward([this] { page_.OnClear(); }); });
}

// Returns -1 when the counts differ, because the rows cannot be matched. The current row is tried
// first, since a click usually toggles it; otherwise the first differing row is returned. For
// example, with page {F,T,F}, widget {T,T,F} and current row 0, the result is 0.
int KitPageWidget::ChangedRow(QListWidget* widget, const PageList& list) {
    if (widget->count() != static_cast<int>(list.size())) return -1;
    const int caret = widget->currentRow();
    if (caret >= 0 && widget->item(caret)->isSelected() != list[static_cast<std::size_t>(caret)].selected) return caret;
    for (int i = 0; i < widget->count(); ++i)
        if (widget->item(i)->isSelected() != list[static_cast<std::size_t>(i)].selected) return i;
    return -1;
}

// The items are rebuilt only when the texts differ, so an unchanged list keeps its scroll position
// and current row.
void KitPageWidget::SyncList(QListWidget* widget, const PageList& list) {
    const int before = widget->count();
    bool same = before == static_cast<int>(list.size());
    for (int i = 0; same && i < before; ++i)
        same = widget->item(i)->text().toStdString() == list[static_cast<std::size_t>(i)].text;
    if (!same) {
        widget->clear();
        for (const ListItem& item : list) widget->addItem(QString::fromStdString(item.text));
    }
    // After a rebuild, the widget count equals the list size, so each index exists in both.
    for (int i = 0; i < widget->count(); ++i) widget->item(i)->setSelected(list[static_cast<std::size_t>(i)].selected);
    // When the list grows, it scrolls to the bottom so a newly added entry is in view.
    if (widget->count() > before) widget->scrollToBottom();
}

void KitPageWidget::Sync() {
    syncing_ = true;
    primary_->setText(QString::fromStdString(page_.m_sPrimary));
    secondary_->setText(QString::fromStdString(page_.m_sSecondary));
    executive_->setChecked(page_.restoreExecutive != 0);
    dtc_->setChecked(page_.restoreDtc != 0);
    service_->setChecked(page_.bringIntoService != 0);
    const QString tag = QString::fromStdString(page_.tag);
    // The text is set only when it differs, so the cursor is not reset during an edit.
    if (tag_->text() != tag) tag_->setText(tag);
    if (activeActive_ != nullptr) {
        SyncList(databases_, activeActive_->databaseList);
        SyncList(volumes_, activeActive_->volumeList);
    }
    SyncList(dependencies_, page_.dependencyList);
    delete_->setEnabled(page_.deleteEnabled);
    pipe_->setEnabled(page_.namedPipeEnabled);
    ip_->setEnabled(page_.tcpipEnabled);
    apply_->setEnabled(page_.tagAcceptable != 0);
    // focusTag is a one-shot request: it is cleared here so that the focus moves to the tag once.
    if (page_.focusTag) {
        page_.focusTag = false;
        tag_->setFocus();
    }
    syncing_ = false;
}

}  // namespace dbguard
