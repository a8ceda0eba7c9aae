#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QTabWidget;

namespace pemroy {

// The settings window: one tab per pane, each pane in a scroll area (the General pane is taller
// than small screens). The window keeps the tabs' width and takes the selected tab's height,
// its top edge staying where it is, never taller than the screen's usable area with the window
// manager's frame around it. Once shown and framed, the frame is moved inside that area where it
// overhangs. Closing hides it.
class SettingsWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int kContentWidth = 620;

    // One tab: its label, the content height it asks for and the pane it shows.
    struct Tab {
        QString label;
        int contentHeight = 0;
        QWidget* pane = nullptr;
    };

    explicit SettingsWindow(QWidget* parent = nullptr);

    // Puts the pane at `index` (clamped to the tabs there are) and takes ownership of it.
    void insertTab(int index, const Tab& tab);
    int tabCount() const;
    QString tabLabel(int index) const;
    QWidget* pane(int index) const;
    void selectTab(int index);
    int selectedTab() const;
    QTabWidget* tabs() const { return tabs_; }

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    // What a window manager's title bar and borders add to the height, until the frame of
    // this window is known.
    static constexpr int kAssumedFrameHeight = 40;

    void resizeForTab(int index);
    void fitFrameIntoScreen();

    QTabWidget* tabs_;
    QList<int> contentHeights_;
    int frameHeight_ = kAssumedFrameHeight;
    // Shown, and not yet seen in its frame.
    bool fitPending_ = false;
};

} // namespace pemroy
