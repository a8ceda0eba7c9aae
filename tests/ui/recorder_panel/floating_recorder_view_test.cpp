/*
 * Checks what the recorder panel shows, from its smallest calculations up to finished pictures.
 * The first tests call the meter's bar calculation, the line elider and the choice of content
 * directly, without a window. The render tests then drive a controller and its view model, draw
 * the view into an image, and read back label texts, visible parts, pixel colours and card
 * geometry. Animations are either run to their end before a picture is taken or paused and stepped
 * by hand, so results do not depend on the clock. The last test measures text contrast under
 * several palettes and over dark and light backdrops.
 */
#include "core/recorder_panel/recorder_panel_test_support.h"
#include "support/render_folder.h"
#include "support/scoped_platform.h"
#include "ui/recorder_panel/audio_level_bar.h"
#include "ui/recorder_panel/floating_panel_controller.h"
#include "ui/recorder_panel/floating_recorder_view.h"
#include "ui/recorder_panel/line_elider.h"
#include "ui/recorder_panel/recorder_panel_style.h"
#include "ui/recorder_panel/recording_indicator.h"
#include "ui/recorder_panel/symbol_mark.h"
#include "ui/recorder_panel/transcript_preview.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QScopeGuard>
#include <QScrollBar>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>

namespace pemroy {
namespace {

using Content = FloatingRecorderView::Content;
using Tone = AudioLevelBar::Tone;

// Runs the card's spring and the meter's easing to their end, as a moment later on screen.
void settleTransitions(QWidget& view) {
    // Animations are picked by object name, so others in the view, such as the recording
    // indicator's, keep running. Setting the current time to the total duration applies the end
    // value and stops the animation. Stopped ones are skipped because setCurrentTime acts on them
    // too.
    for (auto* animation : view.findChildren<QVariantAnimation*>()) {
        const QString name = animation->objectName();
        if ((name == QLatin1String("cardTransition") || name == QLatin1String("levelTransition")) &&
            animation->state() != QAbstractAnimation::Stopped) {
            animation->setCurrentTime(animation->totalDuration());
        }
    }
}

TEST(AudioLevelBarTest, BarsLightBelowTheLevelGreenThenYellowThenRed) {
    struct Case {
        const char* name;
        float level;
        int litBars;
    };
    // Bar i is lit when i / 16 lies below the level. At 0.5, bar 7 (0.4375) is lit and bar 8 (0.5
    // exactly) is not, which makes 8 bars. At 0.01 only bar 0 is lit. Levels outside 0 to 1 act
    // like the nearest end of that range.
    const Case cases[] = {
        {"silence", 0.0F, 0},       {"just above silence", 0.01F, 1},
        {"half", 0.5F, 8},          {"exactly on bar 8", 8.0F / 16.0F, 8},
        {"nearly full", 0.99F, 16}, {"full", 1.0F, 16},
        {"over full", 1.5F, 16},    {"negative", -0.2F, 0},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 16; ++i) {
            const AudioLevelBar::Bar bar = AudioLevelBar::barAt(i, c.level, 16);
            const bool lit = i < c.litBars;
            EXPECT_EQ(bar.lit, lit) << c.name << " bar " << i;
            if (!lit) {
                // An unlit bar looks the same wherever it stands: no tone of its own and a flat
                // height of 4.
                EXPECT_EQ(bar, (AudioLevelBar::Bar{false, Tone::unlit, 4.0})) << c.name << " " << i;
                continue;
            }
            // The tone comes from the bar's place and not from the level: 0 to 9 are green, 10 to
            // 12 yellow, 13 to 15 red. A loud signal therefore shows all three colours at once.
            const Tone tone = i <= 9 ? Tone::green : i <= 12 ? Tone::yellow : Tone::red;
            EXPECT_EQ(bar.tone, tone) << c.name << " bar " << i;
            EXPECT_DOUBLE_EQ(bar.height, 6.0 + 14.0 * i / 16.0) << c.name << " bar " << i;
        }
    }
    // The top bar as a worked number: 6 + 14 * 15 / 16 = 6 + 13.125 = 19.125. Bar 0 is 6 high when
    // lit, so even the lowest lit bar stands above an unlit one.
    EXPECT_DOUBLE_EQ(AudioLevelBar::barAt(15, 1.0F, 16).height, 19.125);
}

TEST(LineEliderTest, KeepsAtMostTheGivenLinesAndMarksTheCut) {
    const QFont font = recorder_panel_style::font(13, QFont::Medium);
    // Text that fits comes back unchanged, with no mark added.
    EXPECT_EQ(line_elider::elideToLines(QStringLiteral("Short"), font, 300, 2),
              QStringLiteral("Short"));
    QString longMessage;
    for (int i = 0; i < 40; ++i) {
        longMessage += QStringLiteral("word%1 ").arg(i);
    }
    const QString elided = line_elider::elideToLines(longMessage, font, 300, 2);
    // The elider returns its lines joined by line feeds, so splitting on them counts what a label
    // would show.
    const QStringList lines = elided.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2) << elided.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("word0 word1")));
    // U+2026 is the single ellipsis character, not three full stops.
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026))) << lines[1].toStdString();
    for (const QString& line : lines) {
        // The width is measured with the same font the elider was given, and on the last line it
        // includes the ellipsis.
        EXPECT_LE(QFontMetrics(font).horizontalAdvance(line), 300) << line.toStdString();
    }
    // The message's own line breaks do not use up the two lines.
    EXPECT_EQ(line_elider::elideToLines(QStringLiteral("a\n\nb"), font, 300, 2),
              QStringLiteral("a b"));
}

TEST(FloatingRecorderViewTest, ADictationHasPriorityOverATranslationNotice) {
    test::ScopedPlatform platform;
    ApplicationEvents events;
    const SettingsStore settings(*platform->defaults, events);
    const Localizer localizer(*platform->resources, *platform->defaults, *platform->languages);
    FloatingRecorderViewModel model(settings, localizer, test::panelTestFormatters());
    struct Case {
        DictationState state;
        bool notice;
        Content expected;
    };
    // The dictation state decides first. Recording and choosing a file share one content, and the
    // four stages after them share another, whether or not there is a notice. A notice is seen
    // only in states that have no content of their own, here ready and completed.
    const Case cases[] = {
        {DictationState::idle, false, Content::none},
        {DictationState::ready, false, Content::none},
        {DictationState::requestingPermission, false, Content::none},
        {DictationState::completed, false, Content::none},
        {DictationState::failed, false, Content::none},
        {DictationState::ready, true, Content::translation},
        {DictationState::completed, true, Content::translation},
        {DictationState::recording, false, Content::recording},
        {DictationState::recording, true, Content::recording},
        {DictationState::mentionSelecting, true, Content::recording},
        {DictationState::encoding, true, Content::processing},
        {DictationState::transcribing, false, Content::processing},
        {DictationState::processing, true, Content::processing},
        {DictationState::pasting, false, Content::processing},
    };
    for (const Case& c : cases) {
        // State and notice are both written for each case, so nothing is carried over from the
        // case before.
        model.setState(c.state);
        model.setTranslationState(c.notice ? std::optional(TranslationDisplayState::completed())
                                           : std::nullopt);
        EXPECT_EQ(FloatingRecorderView::contentFor(model), c.expected)
            << toRaw(c.state).toStdString() << (c.notice ? " with notice" : "");
    }
}

// The panel drawn offscreen in each state. Every picture is kept under panel-renders/ in the
// test's working directory (the build tree), and the test reads back what it shows.
class RecorderPanelRenderTest : public ::testing::Test {
protected:
    RecorderPanelRenderTest() {
        // The machine's fonts have Latin glyphs only; English keeps the pictures readable.
        platform_->defaults->setString(QStringLiteral("displayLanguage"), QStringLiteral("en"));
        // Comes after the language is stored, so that the setting is in place when the panel is
        // built.
        controller_.setupPanel();
    }

    FloatingRecorderViewModel& model() { return controller_.viewModel(); }
    FloatingRecorderView& view() { return *controller_.hostingView(); }

    // A named part of the view; a missing one ends the test with its name.
    template <typename T = QWidget> T& part(const char* name) {
        // The search matches both the object name and the type T, so a part of another class also
        // counts as missing. The function returns a reference and cannot use a fatal assertion;
        // the exception ends the test instead.
        T* found = view().findChild<T*>(QString::fromLatin1(name));
        if (found == nullptr) {
            throw std::runtime_error(std::string("no part named ") + name);
        }
        return *found;
    }
    QString text(const char* label) { return part<QLabel>(label).text(); }
    // isVisibleTo asks whether the part would be visible if the view were, so the answer does not
    // depend on the panel being on screen.
    bool shows(const char* name) { return part(name).isVisibleTo(&view()); }

    // Pending events go first, so that outstanding layout work is done, then the transitions are
    // ended, and only then is the view drawn. The name becomes the file name, so a name used twice
    // replaces the earlier picture.
    QImage render(const QString& name, QColor behind = Qt::transparent) {
        QCoreApplication::processEvents();
        settleTransitions(view());
        // Drawn over nothing, as the panel is: only the card covers what lies beneath.
        QImage image(view().size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels. Filling it first means that any pixel which differs
        // from `behind` was drawn by the view.
        image.fill(behind);
        view().render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const QDir renders = test::renderFolder(QStringLiteral("panel-renders"));
        EXPECT_TRUE(image.save(renders.filePath(name + QStringLiteral(".png"))))
            << name.toStdString();
        return image;
    }

    // The colour the picture shows at the middle of meter bar `index`.
    Tone toneOfBar(const QImage& image, int index) {
        auto& meter = part<AudioLevelBar>("audioLevelBar");
        // The bar's rectangle is in the meter's coordinates while the picture covers the whole
        // view, so the point is mapped before it is read.
        const QPoint centre = meter.mapTo(&view(), meter.barRect(index).center().toPoint());
        const QColor color = image.pixelColor(centre);
        // Saturation runs from 0 to 255, and a nearly grey pixel counts as unlit. This has to be
        // asked before the hue: Qt gives -1 as the hue of a pure grey, which would pass for red
        // below.
        if (color.hsvSaturation() < 60) {
            return Tone::unlit;
        }
        const int hue = color.hsvHue();
        return hue < 20 ? Tone::red : hue < 70 ? Tone::yellow : Tone::green;
    }
    std::vector<Tone> meterTones(const QImage& image) {
        std::vector<Tone> tones;
        for (int i = 0; i < FloatingRecorderView::kMeterBars; ++i) {
            tones.push_back(toneOfBar(image, i));
        }
        return tones;
    }
    // Builds the expected counterpart of meterTones() from a count of lit bars. tonesLitUpTo(12)
    // gives ten green, two yellow and four unlit. Comparing the vectors also compares their
    // lengths, so the view must have 16 bars.
    static std::vector<Tone> tonesLitUpTo(int litBars) {
        std::vector<Tone> tones;
        for (int i = 0; i < 16; ++i) {
            tones.push_back(i >= litBars ? Tone::unlit
                            : i <= 9     ? Tone::green
                            : i <= 12    ? Tone::yellow
                                         : Tone::red);
        }
        return tones;
    }

    // Kept in this order because the controller is built from the members above it and must be
    // destroyed before them.
    test::ScopedPlatform platform_;
    ApplicationEvents events_;
    const SettingsStore settings_{*platform_->defaults, events_};
    const Localizer localizer_{*platform_->resources, *platform_->defaults, *platform_->languages};
    FloatingPanelController controller_{settings_, localizer_, test::panelTestFormatters(),
                                        *platform_->compositing};
};

TEST_F(RecorderPanelRenderTest, RecordingShowsStatusTimeMeterTranscriptAndHint) {
    controller_.show(DictationState::recording);
    // 125 seconds are two minutes and five seconds, shown as 02:05 below.
    model().setElapsedSeconds(125);
    model().setAudioLevel(0.5F);
    model().setLiveTranscript(QStringLiteral("The quick brown fox jumps over the lazy dog"));

    const QImage image = render(QStringLiteral("recording"));

    EXPECT_EQ(view().content(), Content::recording);
    EXPECT_EQ(text("recordingStatus"), QStringLiteral("Recording..."));
    EXPECT_EQ(text("elapsedTime"), QStringLiteral("02:05"));
    EXPECT_EQ(text("transcriptText"),
              QStringLiteral("The quick brown fox jumps over the lazy dog"));
    EXPECT_FALSE(part<TranscriptPreview>("transcriptPreview").isShowingPlaceholder());
    EXPECT_EQ(text("confirmHint"), QStringLiteral("Ctrl+Alt+Space, Enter or Esc to finish"));
    EXPECT_TRUE(shows("recordingIndicator"));
    // Still running after render(), which ends only the card and meter transitions.
    EXPECT_TRUE(part<RecordingIndicator>("recordingIndicator").isAnimating());
    EXPECT_FALSE(shows("pauseMark"));
    EXPECT_EQ(meterTones(image), tonesLitUpTo(8));
    // The card sits at the bottom of the panel; above it the panel is see-through.
    const QRect card = view().cardGeometry();
    // QRect::bottom() is the last row inside the card, so it equals the view's height less one
    // when the card touches the lower edge.
    EXPECT_EQ(card.bottom(), view().height() - 1);
    EXPECT_EQ(card.width(), 420);
    EXPECT_EQ(image.pixelColor(5, 2).alpha(), 0);
}

TEST_F(RecorderPanelRenderTest, MeterFollowsTheLevel) {
    controller_.show(DictationState::recording);
    struct Case {
        const char* name;
        float level;
        int litBars;
    };
    // 0.7 lies between bar 11 (11 / 16 = 0.6875) and bar 12 (0.75), so bars 0 to 11 are lit: ten
    // green and two yellow.
    const Case cases[] = {{"silent", 0.0F, 0}, {"loud", 1.0F, 16}, {"rising", 0.7F, 12}};
    for (const Case& c : cases) {
        model().setAudioLevel(c.level);
        const QImage image = render(QStringLiteral("recording-meter-") + QLatin1String(c.name));
        EXPECT_EQ(meterTones(image), tonesLitUpTo(c.litBars)) << c.name;
    }
}

TEST_F(RecorderPanelRenderTest, AnEmptyTranscriptShowsTheFaintPlaceholderUntilWordsArrive) {
    controller_.show(DictationState::recording);
    render(QStringLiteral("recording-placeholder"));
    auto& preview = part<TranscriptPreview>("transcriptPreview");
    EXPECT_TRUE(preview.isShowingPlaceholder());
    EXPECT_EQ(text("transcriptText"), QStringLiteral("Your words will appear here as you speak"));
    // Reads the label's palette afresh on each call. Placeholder and transcript use the same
    // label, so the placeholder's alpha has to be kept before any words arrive.
    const auto alphaOfText = [&] {
        return preview.textLabel().palette().color(QPalette::WindowText).alphaF();
    };
    const float placeholderAlpha = alphaOfText();
    EXPECT_EQ(preview.textLabel().accessibleName(), QStringLiteral("Live transcript"));

    model().setLiveTranscript(QStringLiteral("Hello"));
    EXPECT_FALSE(preview.isShowingPlaceholder());
    EXPECT_EQ(text("transcriptText"), QStringLiteral("Hello"));
    EXPECT_GT(alphaOfText(), placeholderAlpha);
    // The transcript is offered to assistive technology as the description, while the accessible
    // name says what the label is for.
    EXPECT_EQ(preview.textLabel().accessibleDescription(), QStringLiteral("Hello"));
}

TEST_F(RecorderPanelRenderTest, ALongTranscriptKeepsItsNewestWordsInView) {
    controller_.show(DictationState::recording);
    QString transcript;
    auto& preview = part<TranscriptPreview>("transcriptPreview");
    for (int sentence = 1; sentence <= 40; ++sentence) {
        transcript += QStringLiteral("Sentence number %1 of a long dictation. ").arg(sentence);
        model().setLiveTranscript(transcript);
        // No events are processed inside this loop, so the preview has to be at the bottom as soon
        // as setLiveTranscript returns, not only after a later layout pass.
        EXPECT_TRUE(preview.isScrolledToBottom()) << sentence;
    }
    render(QStringLiteral("recording-long-transcript"));
    // Proves that the text really is taller than the preview. Without something to scroll, being
    // at the bottom would mean nothing.
    EXPECT_GT(preview.verticalScrollBar()->maximum(), 0);
    EXPECT_TRUE(preview.isScrolledToBottom());
    // However long the dictation, the preview keeps its fixed height, and older words scroll out
    // of view.
    EXPECT_EQ(preview.height(), TranscriptPreview::kHeight);
}

TEST_F(RecorderPanelRenderTest, ChoosingAFileShowsThePauseMarkAndItsOwnHint) {
    controller_.show(DictationState::mentionSelecting);
    model().setElapsedSeconds(42);
    // The meter stays in place while a file is chosen. 0.3 lies between bar 4 (0.25) and bar 5
    // (0.3125), so five bars are lit.
    model().setAudioLevel(0.3F);
    model().setLiveTranscript(QStringLiteral("Please look at"));

    const QImage image = render(QStringLiteral("mention-selecting"));

    EXPECT_EQ(view().content(), Content::recording);
    EXPECT_TRUE(shows("pauseMark"));
    EXPECT_EQ(part<SymbolMark>("pauseMark").color(), recorder_panel_style::kPausedOrange);
    // The pause mark takes over from the recording indicator; the two are not shown together.
    EXPECT_FALSE(shows("recordingIndicator"));
    EXPECT_EQ(text("recordingStatus"), QStringLiteral("Choosing a file (recording paused)"));
    EXPECT_EQ(text("confirmHint"), QStringLiteral("Enter to insert / Esc to return to recording"));
    EXPECT_EQ(text("elapsedTime"), QStringLiteral("00:42"));
    EXPECT_TRUE(shows("audioLevelBar"));
    EXPECT_EQ(meterTones(image), tonesLitUpTo(5));
}

TEST_F(RecorderPanelRenderTest, ProcessingShowsTheStageAndItsNotices) {
    struct Case {
        DictationState state;
        const char* status;
    };
    const Case cases[] = {
        {DictationState::encoding, "Encoding..."},
        {DictationState::transcribing, "Transcribing..."},
        {DictationState::processing, "Formatting text..."},
        {DictationState::pasting, "Pasting..."},
    };
    for (const Case& c : cases) {
        const QString name = toRaw(c.state);
        controller_.show(c.state);
        // Both reasons are set again after each show, so every stage in the table is checked with
        // its two notices.
        controller_.updateRecordingStopReason(RecordingStopReason::maximumDurationReached);
        controller_.updateFormattingSkipReason(FormattingSkipReason::transcriptTooLong);
        render(QStringLiteral("processing-") + name);

        EXPECT_EQ(view().content(), Content::processing) << name.toStdString();
        EXPECT_EQ(text("processingStatus"), QString::fromLatin1(c.status)) << name.toStdString();
        EXPECT_TRUE(shows("processingSpinner")) << name.toStdString();
        EXPECT_TRUE(shows("recordingLimitNotice")) << name.toStdString();
        EXPECT_EQ(text("recordingLimitNoticeText"),
                  QStringLiteral("The recording limit (10 min) was reached, so what was recorded "
                                 "up to here will be transcribed."))
            << name.toStdString();
        EXPECT_TRUE(shows("formattingNotice")) << name.toStdString();
        EXPECT_EQ(text("formattingNoticeText"),
                  QStringLiteral("Pasting without formatting (skip:transcript_too_long)"))
            << name.toStdString();
        EXPECT_FALSE(shows("recordingContent")) << name.toStdString();
        // The wrapped limit notice gets the height of all its lines.
        const auto& limit = part<QLabel>("recordingLimitNoticeText");
        // A wrapping label needs more height the narrower it is. heightForWidth gives the need at
        // its present width, and anything less would cut off the last line.
        EXPECT_GE(limit.height(), limit.heightForWidth(limit.width())) << name.toStdString();
    }

    // A recording the user stopped, formatted normally: the stage alone.
    controller_.updateRecordingStopReason(RecordingStopReason::userRequested);
    controller_.updateFormattingSkipReason(std::nullopt);
    render(QStringLiteral("processing-plain"));
    EXPECT_FALSE(shows("recordingLimitNotice"));
    EXPECT_FALSE(shows("formattingNotice"));
}

TEST_F(RecorderPanelRenderTest, TranslationNoticesShowTheirMarkAndText) {
    QString longMessage;
    for (int i = 0; i < 30; ++i) {
        longMessage += QStringLiteral("The translation model is not ready yet. ");
    }
    struct Case {
        const char* name;
        TranslationDisplayState state;
        bool spinner;
        // Empty where the spinner stands in place of a mark.
        std::optional<SymbolMark::Symbol> mark;
        QString text;
    };
    const Case cases[] = {
        {"in-progress", TranslationDisplayState::inProgress(), true, std::nullopt,
         QStringLiteral("Translating...")},
        {"completed", TranslationDisplayState::completed(), false, SymbolMark::Symbol::checkmark,
         QStringLiteral("Replaced with the translation and copied")},
        {"failed", TranslationDisplayState::failed(QStringLiteral("No network")), false,
         SymbolMark::Symbol::warning, QStringLiteral("No network")},
    };
    // The state must be one without content of its own, or the dictation would be shown instead of
    // the notice.
    model().setState(DictationState::ready);
    for (const Case& c : cases) {
        controller_.showTranslation(c.state, 2);
        render(QStringLiteral("translation-") + QLatin1String(c.name));
        EXPECT_EQ(view().content(), Content::translation) << c.name;
        EXPECT_EQ(shows("translationSpinner"), c.spinner) << c.name;
        EXPECT_EQ(shows("translationMark"), c.mark.has_value()) << c.name;
        if (c.mark) {
            EXPECT_EQ(part<SymbolMark>("translationMark").symbol(), *c.mark) << c.name;
        }
        EXPECT_EQ(text("translationText"), c.text) << c.name;
        // The container carries the whole message as its accessible name, so the notice can be
        // announced without going into its parts.
        EXPECT_EQ(part("translationContent").accessibleName(), c.text) << c.name;
    }

    controller_.showTranslation(TranslationDisplayState::failed(longMessage), 3);
    render(QStringLiteral("translation-failed-long"));
    // The message is shortened before it reaches the label, so its line breaks are real characters
    // in the label's text and can be counted.
    const QStringList lines = text("translationText").split(QLatin1Char('\n'));
    EXPECT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.back().endsWith(QChar(0x2026)));
    // The card grew to hold both lines.
    const auto& label = part<QLabel>("translationText");
    // sizeHint is the height the two lines ask for. The next check maps the label's lower right
    // corner into the view to see that the card encloses it.
    EXPECT_GE(label.height(), label.sizeHint().height());
    EXPECT_TRUE(view().cardGeometry().contains(label.mapTo(&view(), label.rect().bottomRight())));
}

TEST_F(RecorderPanelRenderTest, NothingIsDrawnOnceTheDictationEnds) {
    for (const DictationState state : {DictationState::completed, DictationState::failed}) {
        controller_.show(DictationState::pasting);
        // Written to the model and not through the controller, so the panel is not told to hide
        // and the view has to empty itself.
        model().setState(state); // as the fan-out writes it, before it hides the panel
        const QImage image = render(QStringLiteral("ended-") + toRaw(state));
        EXPECT_EQ(view().content(), Content::none);
        EXPECT_TRUE(view().cardGeometry().isEmpty());
        bool anyPixel = false;
        for (int y = 0; y < image.height() && !anyPixel; ++y) {
            for (int x = 0; x < image.width() && !anyPixel; ++x) {
                // The picture starts fully transparent, so a single pixel with any alpha shows
                // that something was still drawn. Both loops stop at the first one.
                anyPixel = image.pixelColor(x, y).alpha() != 0;
            }
        }
        EXPECT_FALSE(anyPixel) << toRaw(state).toStdString();
    }
}

TEST_F(RecorderPanelRenderTest, ALevelChangeEasesOutFromWhatIsOnScreen) {
    controller_.show(DictationState::recording);
    render(QStringLiteral("meter-before-easing"));
    auto& meter = part<AudioLevelBar>("audioLevelBar");
    // The same animation object serves each change of level, so one reference is enough for the
    // whole test.
    QVariantAnimation& easing = meter.transition();
    const auto heightOfTop = [&] { return meter.barRect(15).height(); };

    model().setAudioLevel(1.0F);
    ASSERT_EQ(easing.state(), QAbstractAnimation::Running);
    EXPECT_EQ(easing.duration(), 50);
    // Pausing stops the clock from moving the animation between the checks; the test then sets the
    // time itself. Time 0 shows the start value.
    easing.pause();
    easing.setCurrentTime(0);
    EXPECT_DOUBLE_EQ(heightOfTop(), 4.0) << "starts from the unlit bar";
    EXPECT_EQ(meter.barColor(15), AudioLevelBar::colorOf(Tone::unlit, meter.palette()));
    easing.setCurrentTime(25);
    const double halfway = heightOfTop();
    // Ease-out: past the middle of the way at half the time.
    EXPECT_GT(halfway, 4.0 + (19.125 - 4.0) / 2);
    EXPECT_LT(halfway, 19.125);

    // A new reading mid-way eases on from where the bar is, without a jump.
    model().setAudioLevel(0.0F);
    easing.pause();
    easing.setCurrentTime(0);
    // The new easing starts from the height on screen, not from the 19.125 the first one was
    // heading for.
    EXPECT_DOUBLE_EQ(heightOfTop(), halfway);
    // Reaching the full duration ends a forward animation even when it was paused, which is why
    // the state is stopped afterwards.
    easing.setCurrentTime(easing.duration());
    EXPECT_EQ(easing.state(), QAbstractAnimation::Stopped);
    EXPECT_DOUBLE_EQ(heightOfTop(), 4.0);

    model().setAudioLevel(1.0F);
    settleTransitions(view());
    EXPECT_DOUBLE_EQ(heightOfTop(), 19.125);
    EXPECT_EQ(meter.barColor(15), recorder_panel_style::kMeterRed);

    // A hidden meter has nothing to ease: it shows the new level at once.
    controller_.hide();
    model().setAudioLevel(0.5F);
    EXPECT_EQ(easing.state(), QAbstractAnimation::Stopped);
    // At 0.5 only bars 0 to 7 are lit, so the top bar drops straight from 19.125 to the unlit
    // height.
    EXPECT_DOUBLE_EQ(heightOfTop(), 4.0);
}

TEST_F(RecorderPanelRenderTest, TheCardSpringsWhenDictatingStartsOrStops) {
    QVariantAnimation& spring = view().cardTransition();

    // Appearing: the card fades in where it will stay.
    controller_.show(DictationState::recording);
    ASSERT_EQ(spring.state(), QAbstractAnimation::Running);
    spring.pause();
    spring.setCurrentTime(0);
    // The card has its full geometry from the first moment; while it appears only the opacity
    // moves.
    const QRect recordingCard = view().cardGeometry();
    EXPECT_FALSE(recordingCard.isEmpty());
    EXPECT_DOUBLE_EQ(view().cardOpacity(), 0.0);
    // A critically damped spring of 0.25 s: 1 - (1 + π)·e^-π of the way after half of that.
    spring.setCurrentTime(125);
    // With a period of 0.25 s the angular frequency is 2π / 0.25, which after 0.125 s gives a
    // phase of π. The opacity is then 1 - 4.1416 * 0.0432, about 0.82. The tolerance leaves room
    // for a curve that is not computed exactly.
    EXPECT_NEAR(view().cardOpacity(), 1.0 - (1.0 + M_PI) * std::exp(-M_PI), 0.005);
    EXPECT_EQ(view().cardGeometry(), recordingCard);
    settleTransitions(view());
    EXPECT_DOUBLE_EQ(view().cardOpacity(), 1.0);

    // Choosing a file keeps dictating: the layout changes without a spring.
    controller_.show(DictationState::mentionSelecting);
    // Recording and choosing a file are the same content, and the spring runs only when the
    // content changes.
    EXPECT_EQ(spring.state(), QAbstractAnimation::Stopped);
    controller_.show(DictationState::recording);

    // Stopping: the card shrinks to the processing layout, held at the bottom, no overshoot.
    controller_.show(DictationState::encoding);
    ASSERT_EQ(spring.state(), QAbstractAnimation::Running);
    spring.pause();
    spring.setCurrentTime(0);
    // At time 0 the card still has the recording size, although the view already holds the
    // processing content.
    EXPECT_EQ(view().cardGeometry(), recordingCard);
    EXPECT_DOUBLE_EQ(view().cardOpacity(), 1.0) << "the card itself stays";
    int previousHeight = recordingCard.height();
    // Steps through the spring in 25 ms steps. Each height may equal the one before but not exceed
    // it, and the bottom edge must not move, so the card shrinks from the top alone.
    for (int time_ms = 25; time_ms <= spring.duration(); time_ms += 25) {
        spring.setCurrentTime(time_ms);
        const QRect card = view().cardGeometry();
        EXPECT_LE(card.height(), previousHeight) << time_ms;
        EXPECT_EQ(card.bottom(), recordingCard.bottom()) << time_ms;
        previousHeight = card.height();
    }
    settleTransitions(view());
    const QRect processingCard = view().cardGeometry();
    EXPECT_LT(processingCard.height(), recordingCard.height());
    // The last stepped height equals the settled one, so the card arrives at its size without
    // first going below it.
    EXPECT_EQ(processingCard.height(), previousHeight) << "never past the end";

    // A notice that appears while processing shows at once.
    controller_.updateFormattingSkipReason(FormattingSkipReason::transcriptTooLong);
    // The content is still processing, so there is no spring to wait for, and the card has its
    // greater height right after the call.
    EXPECT_EQ(spring.state(), QAbstractAnimation::Stopped);
    EXPECT_GT(view().cardGeometry().height(), processingCard.height());
}

// The WCAG contrast ratio, worked out here rather than taken from the panel's own code.
double wcagContrast(QColor a, QColor b) {
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) {
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(RecorderPanelContrastTest, EveryTextReadsAtLeastFourAndAHalfToOne) {
    test::ScopedPlatform platform;
    platform->defaults->setString(QStringLiteral("displayLanguage"), QStringLiteral("en"));
    ApplicationEvents events;
    const SettingsStore settings(*platform->defaults, events);
    const Localizer localizer(*platform->resources, *platform->defaults, *platform->languages);
    const QPalette original = QApplication::palette();
    // The application's palette is shared by all tests in the process. The guard puts it back on
    // every way out, also when a fatal assertion returns early.
    const auto restore = qScopeGuard([&] { QApplication::setPalette(original); });

    QPalette dark = original;
    dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    // By the formula above, 0x80 on 0xf0 comes to about 3.5, under the 4.5 asked for. The panel
    // cannot pass by using this theme's two colours as they are.
    QPalette faint = original; // a theme whose own text is grey on light grey
    faint.setColor(QPalette::Window, QColor(0xf0, 0xf0, 0xf0));
    faint.setColor(QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    const std::pair<const char*, QPalette> palettes[] = {
        {"default", original}, {"dark", dark}, {"faint", faint}};

    for (const auto& [paletteName, palette] : palettes) {
        // Set before the controller is created, so each panel is built under the palette it is
        // checked with.
        QApplication::setPalette(palette);
        FloatingPanelController controller(settings, localizer, test::panelTestFormatters(),
                                           *platform->compositing);
        controller.setupPanel();
        FloatingRecorderView& view = *controller.hostingView();
        // The scenes run in this order on one controller, and some build on the one before. The
        // transcript is added to the recording already shown, and the failed translation relies on
        // the ready state set by the scene above it.
        const std::pair<const char*, std::function<void()>> scenes[] = {
            {"recording, placeholder", [&] { controller.show(DictationState::recording); }},
            {"recording, transcript",
             [&] { controller.updateLiveTranscript(QStringLiteral("Hello there")); }},
            {"choosing a file", [&] { controller.show(DictationState::mentionSelecting); }},
            {"processing with notices",
             [&] {
                 controller.show(DictationState::processing);
                 controller.updateRecordingStopReason(RecordingStopReason::maximumDurationReached);
                 controller.updateFormattingSkipReason(FormattingSkipReason::transcriptTooLong);
             }},
            {"translating",
             [&] {
                 controller.viewModel().setState(DictationState::ready);
                 controller.showTranslationInProgress();
             }},
            {"translation failed",
             [&] {
                 controller.showTranslation(TranslationDisplayState::failed(QStringLiteral("No")),
                                            3);
             }},
        };
        for (const auto& [sceneName, enter] : scenes) {
            enter();
            QCoreApplication::processEvents();
            settleTransitions(view);
            const QRect card = view.cardGeometry();
            ASSERT_FALSE(card.isEmpty()) << sceneName;
            // A card that lets the desktop through takes on some of its colour. Black and white
            // are the two extremes, so the text is measured over both.
            for (const QColor behind : {QColor(Qt::black), QColor(Qt::white)}) {
                QImage image(view.size(), QImage::Format_ARGB32);
                image.fill(behind);
                view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
                // Counts the labels measured, so a scene in which none was visible fails instead
                // of passing unnoticed.
                int checked = 0;
                for (const QLabel* label : view.findChildren<QLabel*>()) {
                    if (!label->isVisibleTo(&view) || label->text().isEmpty()) {
                        continue;
                    }
                    // The card's own colour beside the label, in its padding.
                    const int y =
                        std::clamp(label->mapTo(&view, label->rect().center()).y(),
                                   card.top() + FloatingRecorderView::kCardCornerRadius,
                                   card.bottom() - FloatingRecorderView::kCardCornerRadius);
                    // The sample is taken 8 pixels in from the card's left edge. The clamp above
                    // keeps it at least one corner radius away from the top and bottom, where the
                    // rounding could leave the backdrop at that spot.
                    const QColor background = image.pixelColor(card.left() + 8, y);
                    const QColor text = label->palette().color(QPalette::WindowText);
                    const double a = text.alphaF();
                    // Text may be partly transparent, so its colour is mixed with the card's by
                    // alpha before measuring. Black at alpha 0.5 on white gives 0 * 0.5 + 1 * 0.5
                    // = 0.5 per channel. Working from the palette avoids reading the blurred edges
                    // of drawn letters.
                    const QColor drawn =
                        QColor::fromRgbF(text.redF() * a + background.redF() * (1 - a),
                                         text.greenF() * a + background.greenF() * (1 - a),
                                         text.blueF() * a + background.blueF() * (1 - a));
                    EXPECT_GE(wcagContrast(drawn, background), 4.5)
                        << paletteName << ", " << sceneName << ", "
                        << label->objectName().toStdString() << " over "
                        << behind.name().toStdString();
                    ++checked;
                }
                EXPECT_GT(checked, 0) << sceneName;
            }
        }
    }
}

} // namespace
} // namespace pemroy
