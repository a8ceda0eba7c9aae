/*
 * Wraps each pane in a scroll area and fixes the window's size to suit the selected tab. The list
 * of content heights runs parallel to the tab widget's indexes, and a change of tab looks its
 * height up there. Showing the window starts a pending fit, which move events retry until the
 * frame can be measured; the window is then resized if the frame differs from the assumed one, and
 * moved where it overhangs.
 */
#include "ui/settings/settings_window.h"

#include <QMoveEvent>
#include <QScreen>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace pemroy {

SettingsWindow::SettingsWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      tabs_(new QTabWidget(this)) {
    setObjectName(QStringLiteral("settingsWindow"));
    setWindowTitle(QStringLiteral("Pemroy"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tabs_);
    tabs_->setDocumentMode(true);
    connect(tabs_, &QTabWidget::currentChanged, this, &SettingsWindow::resizeForTab);
}

void SettingsWindow::insertTab(int index, const Tab& tab) {
    const int at = std::clamp(index, 0, int(contentHeights_.size()));
    auto* scroll = new QScrollArea();
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(tab.pane);
    // The height goes in before the tab: inserting the first tab makes it current, which can run
    // resizeForTab() at once, and that reads the height by the same index.
    contentHeights_.insert(at, tab.contentHeight);
    tabs_->insertTab(at, scroll, tab.label);
    if (tabs_->count() == 1) {
        resizeForTab(0);
    }
}

int SettingsWindow::tabCount() const {
    return tabs_->count();
}

QString SettingsWindow::tabLabel(int index) const {
    return tabs_->tabText(index);
}

// Returns the pane inside the scroll area, or null for an index without a tab.
QWidget* SettingsWindow::pane(int index) const {
    const auto* scroll = qobject_cast<QScrollArea*>(tabs_->widget(index));
    return scroll ? scroll->widget() : nullptr;
}

void SettingsWindow::selectTab(int index) {
    tabs_->setCurrentIndex(index);
}

int SettingsWindow::selectedTab() const {
    return tabs_->currentIndex();
}

void SettingsWindow::resizeForTab(int index) {
    // Index -1 means that no tab is left; a height of zero or less leaves the window's size as it
    // is.
    if (index < 0 || index >= contentHeights_.size() || contentHeights_.at(index) <= 0) {
        return;
    }
    const int tabBarHeight = tabs_->tabBar()->sizeHint().height();
    int height = contentHeights_.at(index) + tabBarHeight;
    // Never taller than the screen, frame included: the scroll area takes the rest.
    if (const QScreen* screen = this->screen()) {
        // With 768 usable pixels and a frame of 40, a wanted height of 830 becomes 728.
        height = std::min(height, screen->availableGeometry().height() - frameHeight_);
    }
    // A resize keeps the window's position, so its top edge stays in place.
    setFixedSize(kContentWidth, height);
}

void SettingsWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Set at each showing, so a window shown again is fitted again.
    fitPending_ = true;
    fitFrameIntoScreen();
}

// The window manager frames a window after it is shown, which moves the window inside its
// frame: the first move that shows a frame is when its size is known.
void SettingsWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (fitPending_) {
        fitFrameIntoScreen();
    }
}

void SettingsWindow::fitFrameIntoScreen() {
    const int frameHeight = frameGeometry().height() - height();
    const QScreen* screen = this->screen();
    // Without a measurable frame the fit stays pending, and the next move event tries again.
    if (frameHeight <= 0 || screen == nullptr) {
        return;
    }
    // Cleared before the resize and the move below, whose move events would otherwise start
    // another fit.
    fitPending_ = false;
    if (frameHeight != frameHeight_) {
        frameHeight_ = frameHeight;
        resizeForTab(tabs_->currentIndex());
    }
    const QRect area = screen->availableGeometry();
    const QRect frame = frameGeometry();
    // QRect::right() is the last pixel inside, hence the + 1: in an area 1920 wide starting at 0,
    // a frame of 640 goes no further right than 1280. The std::max keeps the bounds in order for a
    // frame wider than the area, which then sits at the left edge.
    const int left = std::clamp(frame.left(), area.left(),
                                std::max(area.left(), area.right() + 1 - frame.width()));
    const int top = std::clamp(frame.top(), area.top(),
                               std::max(area.top(), area.bottom() + 1 - frame.height()));
    if (left != frame.left() || top != frame.top()) {
        // A window's position is its frame's.
        move(left, top);
    }
}

} // namespace pemroy
