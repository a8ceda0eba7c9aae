#pragma once

#include <QColor>
#include <QWidget>

#include <vector>

class QVariantAnimation;

namespace pemroy {

// A row of bars showing the microphone level: a bar lights when its position along the row is
// below the level, green in the lower part, yellow higher up, red at the top, and lit bars grow
// taller from left to right. A new level eases out from what is on screen over one level
// period, so the meter moves smoothly instead of jumping at every reading.
class AudioLevelBar : public QWidget {
    Q_OBJECT

public:
    enum class Tone { green, yellow, red, unlit };

    // One bar at one level.
    struct Bar {
        bool lit = false;
        Tone tone = Tone::unlit;
        double height = 0;

        bool operator==(const Bar&) const = default;
    };

    static constexpr int kBarWidth = 8;
    static constexpr int kSpacing = 2;
    static constexpr int kHeight = 20;
    static constexpr double kUnlitHeight = 4;
    // The level arrives every 50 ms; each change takes as long to settle.
    static constexpr int kTransition_ms = 50;

    explicit AudioLevelBar(int barCount, QWidget* parent = nullptr);

    static Bar barAt(int index, float level, int barCount);
    static QColor colorOf(Tone tone, const QPalette& palette);

    float level() const { return level_; }
    void setLevel(float level);
    int barCount() const { return barCount_; }
    // Where bar `index` is drawn, in this widget's coordinates, and in which colour: on the way
    // from what was on screen to the bar of the current level while the change settles.
    QRectF barRect(int index) const;
    QColor barColor(int index) const;
    // The easing of the latest change (named "levelTransition"); stopped once it has settled.
    QVariantAnimation& transition() const { return *transition_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Drawn {
        double height = kUnlitHeight;
        QColor color;
    };
    Drawn drawn(int index) const;
    Drawn target(int index) const;

    int barCount_;
    float level_ = 0;
    // What each bar showed when the latest change began.
    std::vector<Drawn> from_;
    QVariantAnimation* transition_ = nullptr;
};

} // namespace pemroy
