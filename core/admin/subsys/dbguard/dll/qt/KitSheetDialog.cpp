#include "KitSheetDialog.h"

#include "CKitSheet.h"
#include "CSQL_ActiveActive.h"
#include "CSQL_ActiveStandby.h"
#include "ClusDefWidget.h"
#include "KitPageWidget.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

namespace dbguard {

namespace {

// The pages' room: as large as the largest page needs (its lists as many
// rows as they are made to show); on a screen too small for that, the page
// scrolls and the buttons below it stay in sight.
class PageRoom : public QScrollArea {
public:
    QSize sizeHint() const override {
        const int frame = 2 * frameWidth();
        return widget() != nullptr ? widget()->minimumSizeHint() + QSize(frame, frame) : QScrollArea::sizeHint();
    }
};

}  // namespace

KitSheetDialog::KitSheetDialog(CKitSheet& sheet) : sheet_(sheet) {
    setWindowTitle(QString::fromLatin1(kSheetCaption));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    tabs_ = new QTabBar;
    tabs_->setObjectName(QStringLiteral("tabs"));
    tabs_->addTab(QStringLiteral("SQL Cluster"));
    tabs_->addTab(QStringLiteral("SQL Hierarchy"));
    layout->addWidget(tabs_);
    stack_ = new QStackedWidget;
    const auto forward = [this](std::function<void()> action) { Forward(action); };
    cluster_ = new ClusDefWidget(sheet_.Cluster(), forward);
    activeActive_ = new KitPageWidget(sheet_.ActiveActive(), &sheet_.ActiveActive(), forward);
    activeStandby_ = new KitPageWidget(sheet_.ActiveStandby(), nullptr, forward);
    activeActive_->setObjectName(QStringLiteral("activeActivePage"));
    activeStandby_->setObjectName(QStringLiteral("activeStandbyPage"));
    cluster_->setObjectName(QStringLiteral("clusterPage"));
    stack_->addWidget(cluster_);
    stack_->addWidget(activeActive_);
    stack_->addWidget(activeStandby_);
    auto* room = new PageRoom;
    room->setFrameShape(QFrame::NoFrame);
    room->setWidgetResizable(true);
    room->setWidget(stack_);
    layout->addWidget(room, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* close = new QPushButton(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("close"));
    auto* help = new QPushButton(QStringLiteral("Help"));
    help->setObjectName(QStringLiteral("help"));
    buttons->addWidget(close);
    buttons->addWidget(help);
    layout->addLayout(buttons);

    // The tab row only asks: the current tab stays until the sheet's logic
    // has accepted the change (a refused change leaves it as it was, and the
    // refused tab is never drawn as chosen). A key that moved the tab is
    // undone at once; a click is taken off the row and asked for on release.
    connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
        if (syncing_) return;
        syncing_ = true;
        tabs_->setCurrentIndex(sheet_.SelectedTab() < 0 ? 0 : sheet_.SelectedTab());
        syncing_ = false;
        AskForTab(index);
    });
    tabs_->installEventFilter(this);
    // Its first size is its contents' (the largest page's, at any font)
    // before its window exists: a window made at a default size first may
    // keep it.
    resize(sizeHint());
    connect(close, &QPushButton::clicked, this, [this] { Forward([this] { sheet_.Close(); }); });
    connect(help, &QPushButton::clicked, this, [this] { Forward([this] { sheet_.Help(); }); });
    connect(new QShortcut(QKeySequence::HelpContents, this), &QShortcut::activated, this,
            [this] { Forward([this] { sheet_.Help(); }); });
}

void KitSheetDialog::AskForTab(int index) {
    QTimer::singleShot(0, this, [this, index] { Forward([this, index] { sheet_.UserSelectsTab(index); }); });
}

bool KitSheetDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched != tabs_) return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: return true;
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const int index = tabs_->tabAt(mouse->position().toPoint());
        if (mouse->button() == Qt::LeftButton && index >= 0 && index != tabs_->currentIndex()) AskForTab(index);
        return true;
    }
    default: return QDialog::eventFilter(watched, event);
    }
}

void KitSheetDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (started_) return;
    started_ = true;
    Forward([this] { sheet_.Start(); });
}

void KitSheetDialog::Forward(const std::function<void()>& action) {
    action();
    Sync();
}

void KitSheetDialog::Sync() {
    syncing_ = true;
    const int tab = sheet_.SelectedTab() < 0 ? 0 : sheet_.SelectedTab();
    tabs_->setCurrentIndex(tab);
    cluster_->Sync();
    activeActive_->Sync();
    activeStandby_->Sync();
    if (tab == 0)
        stack_->setCurrentWidget(cluster_);
    else
        stack_->setCurrentWidget(sheet_.HierarchyIsActiveActive() ? activeActive_ : activeStandby_);
    syncing_ = false;
    if (sheet_.Ended() && isVisible()) done(sheet_.Result());
}

}  // namespace dbguard
