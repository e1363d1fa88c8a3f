#include "editor/CachedLayer.h"
#include "EditorProbe.h"
#include "MeterProbes.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
/** Takes a component's place as its cached image to hear which areas the
    component asks to have repainted. */
struct RepaintRecorder final : juce::CachedComponentImage
{
    explicit RepaintRecorder (juce::Component& c) : component (c) {}

    void paint (juce::Graphics& g) override { component.paintEntireComponent (g, false); }
    bool invalidateAll() override { return invalidate (component.getLocalBounds()); }
    void releaseResources() override {}

    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.add (area);
        return false; // nobody further up needs to hear of it
    }

    juce::Component& component;
    juce::RectangleList<int> areas;
};

RepaintRecorder& recordRepaints (juce::Component& component)
{
    auto* recorder = new RepaintRecorder (component);
    component.setCachedComponentImage (recorder); // which the component owns
    recorder->areas.clear();                      // of the repaint that installing it asks for
    return *recorder;
}

/** Puts a meter where repaints are heard and records them. */
RepaintRecorder& recordRepaints (juce::Component& meter, juce::Rectangle<int> bounds)
{
    meter.setBounds (bounds);
    meter.setVisible (true); // the framework drops repaints of hidden components
    return recordRepaints (meter);
}

juce::Image render (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, false);
    return image;
}

bool differ (juce::Colour a, juce::Colour b, int tolerance)
{
    const auto far = [tolerance] (juce::uint8 x, juce::uint8 y) { return std::abs ((int) x - (int) y) > tolerance; };
    return far (a.getAlpha(), b.getAlpha()) || far (a.getRed(), b.getRed()) || far (a.getGreen(), b.getGreen())
        || far (a.getBlue(), b.getBlue());
}

/** The pixels where two pictures of the same size differ by more than the tolerance. */
juce::RectangleList<int> differences (const juce::Image& a, const juce::Image& b, int tolerance = 0)
{
    juce::RectangleList<int> changed;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (differ (a.getPixelAt (x, y), b.getPixelAt (x, y), tolerance))
                changed.add ({ x, y, 1, 1 });

    return changed;
}

::testing::AssertionResult samePixels (const juce::Image& a, const juce::Image& b, int tolerance = 0)
{
    const auto changed = differences (a, b, tolerance);

    if (changed.isEmpty())
        return ::testing::AssertionSuccess();

    const auto first = changed.getRectangle (0).getPosition();
    return ::testing::AssertionFailure() << changed.getNumRectangles() << " rectangles differ, within "
                                         << changed.getBounds().toString() << "; at " << first.toString() << " 0x"
                                         << a.getPixelAt (first.x, first.y).toDisplayString (true) << " against 0x"
                                         << b.getPixelAt (first.x, first.y).toDisplayString (true);
}

::testing::AssertionResult covers (const juce::RectangleList<int>& repainted, const juce::RectangleList<int>& changed)
{
    for (const auto& pixel : changed)
        if (! repainted.containsRectangle (pixel))
            return ::testing::AssertionFailure() << "pixel " << pixel.getPosition().toString()
                                                 << " changed outside the repainted " << repainted.getBounds().toString();

    return ::testing::AssertionSuccess();
}

// A backdrop with detail everywhere, standing in for the panel picture.
void paintStripes (juce::Graphics& g)
{
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF203040), 0.0f, 0.0f,
                                             juce::Colour (0xFF806040), 300.0f, 400.0f, false));
    g.fillAll();
}

//==============================================================================
TEST (CachedLayer, CopiesExactlyWhatItsPainterDrawsAndPaintsOncePerSizeAndDensity)
{
    int paints = 0;
    const auto painter = [&paints] (juce::Graphics& g)
    {
        ++paints;
        paintStripes (g);
        g.setColour (juce::Colours::white);
        g.drawEllipse (3.3f, 4.1f, 40.7f, 29.9f, 1.3f);
    };
    CachedLayer layer (painter);

    for (const float density : { 1.0f, 2.0f })
    {
        const auto picture = [density] (const std::function<void (juce::Graphics&)>& draw)
        {
            juce::Image image (juce::Image::ARGB, juce::roundToInt (60 * density), juce::roundToInt (50 * density), true);
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (density));
            draw (g);
            return image;
        };

        const int before = paints;
        const auto direct = picture (painter);
        const auto cached = picture ([&layer] (juce::Graphics& g) { layer.draw (g, 60, 50); });
        const auto again = picture ([&layer] (juce::Graphics& g) { layer.draw (g, 60, 50); });

        EXPECT_TRUE (samePixels (direct, cached)) << "density " << density;
        EXPECT_TRUE (samePixels (direct, again)) << "density " << density;
        EXPECT_EQ (paints - before, 2) << "density " << density; // the direct picture and the layer's one
    }

    juce::Image image (juce::Image::ARGB, 80, 80, true);
    juce::Graphics g (image);
    const int before = paints;
    layer.draw (g, 80, 70);
    layer.draw (g, 80, 70);
    layer.invalidate();
    layer.draw (g, 80, 70);
    EXPECT_EQ (paints - before, 2);
}

//==============================================================================
struct LcdMeterRefresh : ::testing::Test
{
    std::atomic<float> left { -60.0f }, right { -60.0f };
    LcdMeter meter { "IN", left, right };
    RepaintRecorder& recorder = recordRepaints (meter, { 0, 0, 50, 306 });

    juce::RectangleList<int> tick (int times = 1)
    {
        recorder.areas.clear();

        for (int i = 0; i < times; ++i)
            meter.timerCallback();

        return recorder.areas;
    }

    // What a tick repaints must hold every pixel the tick changed.
    void expectTickCoversItsChanges()
    {
        const auto before = render (meter);
        const auto repainted = tick();
        EXPECT_TRUE (covers (repainted, differences (before, render (meter))));
    }
};

TEST_F (LcdMeterRefresh, AMeterAtRestRepaintsNothing)
{
    EXPECT_TRUE (tick (200).isEmpty());

    left = -20.0f;
    right = -20.0f;
    tick();
    // Steady levels hold the display and the peaks where they are.
    EXPECT_TRUE (tick (30).isEmpty());
}

TEST_F (LcdMeterRefresh, RepaintsOnlyTheColumnThatChanged)
{
    right = -30.0f;
    const auto repainted = tick();
    ASSERT_FALSE (repainted.isEmpty());

    // The right column starts at x = 31.48 and is 11.52 wide; the left one ends at x = 18.52.
    EXPECT_TRUE (repainted.containsRectangle ({ 32, 10, 10, 260 }));
    EXPECT_FALSE (repainted.intersectsRectangle ({ 7, 10, 11, 260 }));
    EXPECT_FALSE (repainted.intersects (juce::RectangleList<int> ({ 0, 290, 50, 16 }))); // nor the caption
}

TEST_F (LcdMeterRefresh, EveryChangedPixelLiesInTheRepaintedArea)
{
    // Rise and clip on the left, a fall with its peak hold on the right, the
    // hold running out, and a click that darkens the lamp.
    left = -0.1f;
    right = -3.0f;
    expectTickCoversItsChanges();

    left = -25.0f;
    right = -50.0f;

    for (int t = 0; t < 50; ++t)
        expectTickCoversItsChanges();

    meter.mouseDown ({ juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                       &meter, &meter, {}, {}, {}, 1, false });
    expectTickCoversItsChanges();
    EXPECT_EQ (LcdMeterProbe::left (meter).clip, 0);
}

//==============================================================================
struct GrVuMeterRefresh : ::testing::Test
{
    OstrelCompressorAudioProcessor processor;
    GrVuMeter meter { processor };
    RepaintRecorder& recorder = recordRepaints (meter, { 0, 0, 261, 261 });

    juce::RectangleList<int> feed (float reductionDb, int ticks = 1)
    {
        processor.gainReductionDb = reductionDb;
        recorder.areas.clear();

        for (int i = 0; i < ticks; ++i)
            meter.timerCallback();

        return recorder.areas;
    }
};

TEST_F (GrVuMeterRefresh, ANeedleAtRestRepaintsNothing)
{
    EXPECT_TRUE (feed (0.0f, 200).isEmpty());
}

TEST_F (GrVuMeterRefresh, RepaintsTheNeedleAndTheLampButNotTheScale)
{
    for (const float reduction : { 3.0f, 10.0f, 20.0f, 2.0f, 0.0f })
    {
        for (int t = 0; t < 12; ++t)
        {
            const auto before = render (meter);
            const auto repainted = feed (reduction);
            EXPECT_TRUE (covers (repainted, differences (before, render (meter)))) << reduction << " dB, tick " << t;

            // The "20" at the scale's left end lies clear of the needle's travel.
            EXPECT_FALSE (repainted.intersectsRectangle ({ 10, 60, 20, 20 })) << reduction << " dB";
        }
    }
}

TEST_F (GrVuMeterRefresh, StopsRepaintingOnceTheReturningNeedleNoLongerMoves)
{
    feed (10.0f, 30);

    // 12 % of the way per tick: the shown value creeps towards zero for
    // hundreds of ticks after the needle has stopped moving on the screen,
    // and that creep must not keep the meter repainting.
    int lastRepaint = 0;

    for (int t = 1; t <= 1000; ++t)
        if (! feed (0.0f).isEmpty())
            lastRepaint = t;

    EXPECT_GT (lastRepaint, 100); // it did return, visibly, for a while
    EXPECT_LT (lastRepaint, 250);

    feed (10.0f, 30);
    for (int t = 0; t < 250; ++t)
        feed (0.0f);
    EXPECT_GT (GrVuMeterProbe::shown (meter), 0.0f); // still creeping after the last repaint
}

//==============================================================================
// A meter lent a backdrop paints opaquely, and exactly what it used to paint
// over that backdrop.
template <typename Meter>
void expectOpaqueOverBackdropLooksTheSame (Meter& meter, const char* name)
{
    const auto transparent = [&meter]
    {
        juce::Image image (juce::Image::ARGB, meter.getWidth(), meter.getHeight(), true);
        juce::Graphics g (image);
        paintStripes (g);
        meter.paintEntireComponent (g, false);
        return image;
    }();

    meter.setBackdrop (paintStripes);
    EXPECT_TRUE (meter.isOpaque()) << name;
    EXPECT_TRUE (samePixels (render (meter), transparent)) << name;
    meter.setBackdrop (nullptr);
    EXPECT_FALSE (meter.isOpaque()) << name;
}

TEST (MeterBackdrop, AnOpaqueMeterLooksAsItDidOverThePanel)
{
    std::atomic<float> left { -0.1f }, right { -27.0f };
    LcdMeter lcd ("OUT", left, right);
    lcd.setBounds (0, 0, 80, 490);
    lcd.timerCallback();
    right = -40.0f;
    lcd.timerCallback(); // a peak line above the lit segments
    expectOpaqueOverBackdropLooksTheSame (lcd, "LcdMeter");

    OstrelCompressorAudioProcessor processor;
    GrVuMeter needle (processor);
    needle.setBounds (0, 0, 418, 418);
    processor.gainReductionDb = 9.0f;
    needle.timerCallback();
    expectOpaqueOverBackdropLooksTheSame (needle, "GrVuMeter");
}

TEST (MeterBackdrop, TheEditorLooksAsItDidWithTransparentMeters)
{
    OstrelCompressorAudioProcessor processor;
    processor.inputLevelLeftDb = -8.0f;
    processor.outputLevelRightDb = -0.1f;
    processor.gainReductionDb = 7.0f;

    for (const auto& [width, height] : { std::pair { 960, 645 }, std::pair { 1536, 1032 } })
    {
        OstrelCompressorAudioProcessorEditor editor (processor);
        EditorProbe probe (editor);
        auto& inMeter = dynamic_cast<LcdMeter&> (probe.component ("inMeter"));
        auto& outMeter = dynamic_cast<LcdMeter&> (probe.component ("outMeter"));
        auto& grMeter = dynamic_cast<GrVuMeter&> (probe.component ("grMeter"));
        editor.setSize (width, height);

        for (int t = 0; t < 5; ++t)
        {
            inMeter.timerCallback();
            outMeter.timerCallback();
            grMeter.timerCallback();
        }

        EXPECT_TRUE (inMeter.isOpaque() && outMeter.isOpaque() && grMeter.isOpaque());
        const auto withBackdrops = render (editor);

        inMeter.setBackdrop (nullptr);
        outMeter.setBackdrop (nullptr);
        grMeter.setBackdrop (nullptr);
        // The renderer rounds each edge after adding the component's offset
        // in the window, so a part drawn at another offset can land a 256th
        // of a pixel away: one step of antialiasing at most. (The window's
        // repaints already drew at varying offsets.)
        const auto transparent = render (editor);
        EXPECT_TRUE (samePixels (withBackdrops, transparent, 1)) << width << " x " << height;
        EXPECT_LT (differences (withBackdrops, transparent).getNumRectangles(), 20) << width << " x " << height;
    }
}
TEST (MeterBackdrop, TurningMojoRefreshesTheMetersThatTheMedallionsRepaintReaches)
{
    OstrelCompressorAudioProcessor processor;
    OstrelCompressorAudioProcessorEditor editor (processor);
    EditorProbe probe (editor);

    // The medallion's repaint area reaches the needle meter's lower right
    // corner; the level meters lie well clear of it.
    auto& needle = recordRepaints (probe.component ("grMeter"));
    auto& levels = recordRepaints (probe.component ("inMeter"));
    processor.apvts.getParameter ("mojo")->setValueNotifyingHost (0.8f);

    EXPECT_FALSE (needle.areas.isEmpty());
    EXPECT_TRUE (levels.areas.isEmpty());
}
} // namespace
