#pragma once

#include <QColor>
#include <QWidget>

namespace pemroy {

// A row of bars showing the microphone level: a bar lights when its position along the row is
// below the level, green in the lower part, yellow higher up, red at the top, and lit bars grow
// taller from left to right.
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

    explicit AudioLevelBar(int barCount, QWidget* parent = nullptr);

    static Bar barAt(int index, float level, int barCount);
    static QColor colorOf(Tone tone, const QPalette& palette);

    float level() const { return level_; }
    void setLevel(float level);
    int barCount() const { return barCount_; }
    // Where bar `index` is drawn, in this widget's coordinates.
    QRectF barRect(int index) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int barCount_;
    float level_ = 0;
};

} // namespace pemroy
