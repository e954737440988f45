// The plot wrapper: channels and partners, markers, icons, texts, mouse events
// and pictures.
#include <filesystem>

#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QPainter>
#include <QSignalSpy>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include "CIOCompPlot.h"
#include "QtTestMain.h"
#include "QtText.h"

namespace {

// Pixels of an image that are close to a colour.
int CountColor(const QImage& image, const QColor& color, const QRect& area)
{
    // Each colour channel must lie within 40 of the target. The area is clipped to the image, so
    // rectangles reaching past its edges may be passed.
    int count = 0;
    for (int y = std::max(area.top(), 0); y <= std::min(area.bottom(), image.height() - 1); ++y)
        for (int x = std::max(area.left(), 0); x <= std::min(area.right(), image.width() - 1); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - color.red()) < 40 && std::abs(c.green() - color.green()) < 40 &&
                std::abs(c.blue() - color.blue()) < 40)
                ++count;
        }
    return count;
}

// A plot with a red sine-like trace from x 0 to 10 and y -40 to 40.
void FillTrace(CIOCompPlot& plot)
{
    const int channel = plot.AddChannel("FP", false, true, false);
    plot.SetChannelColor(channel, Qt::red);
    plot.SetChannelLineWidth(channel, 2.0);
    // This gives 201 points from x 0 to 10 in steps of 0.05, with y = 40 sin(1.7x).
    for (int i = 0; i <= 200; ++i) {
        const double x = i * 0.05;
        plot.AddPoint(channel, x, 40.0 * std::sin(x * 1.7));
    }
    // Both ranges take a minimum and a span, as the zoom tests below show: x runs from 0 to 10 and
    // y from -50 to 50.
    plot.SetXRange(0.0, 10.0);
    plot.SetYRange(-50.0, 100.0);
    plot.SetXTitle("Time [s]");
    plot.SetYTitle("FP [\xB5V]");
}

// Pixels where red clearly dominates (survives JPEG's colour subsampling).
int CountReddish(const QImage& image, const QRect& area)
{
    // Red must exceed both green and blue by more than 80, a test of hue rather than of an exact
    // colour.
    int count = 0;
    for (int y = std::max(area.top(), 0); y <= std::min(area.bottom(), image.height() - 1); ++y)
        for (int x = std::max(area.left(), 0); x <= std::min(area.right(), image.width() - 1); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > c.green() + 80 && c.red() > c.blue() + 80)
                ++count;
        }
    return count;
}

} // namespace

class TestPlotWrapper : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Without fonts Qt draws empty boxes and the pictures below would prove little.
        QVERIFY2(QFontMetrics(QApplication::font()).inFont(QChar('A')), "no usable font installed");
        QVERIFY(m_Dir.isValid());
        // Under ctest the pictures stay in the test's folder for a look.
        const QString kept = qEnvironmentVariable("CORVANE_TEST_TMP");
        // An empty or uncreatable CORVANE_TEST_TMP falls back to the temporary folder, which is
        // removed with the test object.
        if (!kept.isEmpty() && QDir().mkpath(kept))
            m_Out = kept;
        else
            m_Out = m_Dir.path();
    }

    // Pictures meant for a look go to m_Out; everyPictureFormatWritesAReadableFile writes into
    // m_Dir instead.
    QString OutPath(const char* name) const { return QDir(m_Out).filePath(QString::fromLatin1(name)); }

    void captionAndInfoTextStartEmptyAndKeepTheirText()
    {
        QWidget parent;
        CIOCompPlot plot;
        plot.Create(&parent, 1000, true);
        QCOMPARE(plot.GetCaption(), std::string());
        QCOMPARE(plot.GetInfoText(), std::string());
        QCOMPARE(plot.GetAnnotationCount(), 0); // reading created nothing
        // The caption and the info text each become one annotation when first set.
        plot.SetCaption("100nM");
        plot.SetInfoText("Mean = 0.812 s");
        plot.SetCaption("1\xB5M"); // reused, not added again
        QCOMPARE(plot.GetCaption(), std::string("1\xB5M"));
        QCOMPARE(plot.GetInfoText(), std::string("Mean = 0.812 s"));
        QCOMPARE(plot.GetAnnotationCount(), 2);
        plot.SetYTitle("FP [\xB5V]");
        QCOMPARE(plot.GetYTitle(), std::string("FP [\xB5V]"));
    }

    void pointsGoOnlyToTheWrappersOwnChannels()
    {
        QWidget parent;
        CIOCompPlot plot;
        plot.Create(&parent, 1000, false);
        // A channel made with the error flag gets a partner for its error bars at the next index:
        // A is 0, B is 1 and its partner 2, so the count is 3.
        const int plain = plot.AddChannel("A", true, true, false);
        const int withErrors = plot.AddChannel("B", true, false, true);
        const int partner = plot.GetPartner(withErrors);
        QCOMPARE(plain, 0);
        QCOMPARE(withErrors, 1);
        QCOMPARE(partner, 2);
        QCOMPARE(plot.GetPartner(plain), -1);
        QCOMPARE(plot.GetChannelCount(), 3);

        // Indices below zero or past the last channel, partner included, are ignored and add
        // nothing anywhere.
        for (int foreign : {-1, 3, 17})
            plot.AddPoint(foreign, 1.0, 2.0);
        for (int channel = 0; channel < 3; ++channel)
            QCOMPARE(plot.GetPointCount(channel), 0);

        plot.AddPoint(plain, 1.0, 2.0);
        plot.AddPointWithError(withErrors, 10.0, 100.0, 7.5);
        plot.AddPointWithError(plain, 3.0, 4.0, 1.0); // no partner: the point alone
        QCOMPARE(plot.GetPointCount(plain), 2);
        QCOMPARE(plot.GetY(plain, 1), 4.0);
        QCOMPARE(plot.GetPointCount(withErrors), 1);
        QCOMPARE(plot.GetPointCount(partner), 1);
        QCOMPARE(plot.GetX(partner, 0), 10.0);
        // The partner stores the upper end of the bar: 100 + 7.5 = 107.5.
        QCOMPARE(plot.GetErrorUpper(partner, 0), 107.5);
        // Outside the points.
        QCOMPARE(plot.GetY(plain, 2), 0.0);
        QCOMPARE(plot.GetY(plain, -1), 0.0);
        QCOMPARE(plot.GetY(9, 0), 0.0);
        QCOMPARE(plot.GetErrorUpper(plain, 0), 0.0);
    }

    // Unknown channels, markers and points change nothing and never crash.
    void unknownIndicesChangeNothing()
    {
        QWidget parent;
        CIOCompPlot plot;
        plot.Create(&parent, 1000, false);
        const int channel = plot.AddChannel("FP", true, true, false);
        plot.AddPoint(channel, 1.0, 2.0);
        const int marker = plot.AddMarker(channel);
        plot.SetMarker(marker, 4.0, "m");
        // For bad = 1 the marker setters target the index after the marker, which
        // markersAreFoundByTheirLineOnly shows is no marker. The other values are plain
        // out-of-range indices.
        for (int bad : {-1000, -1, 1, 2, 99}) {
            plot.SetChannelColor(bad, Qt::green);
            plot.SetChannelLineWidth(bad, 3.0);
            plot.SetChannelCapacity(bad, 1);
            plot.AddPointWithError(bad, 1.0, 1.0, 1.0);
            QCOMPARE(plot.AddMarker(bad), -1);
            plot.SetMarkerColor(bad == 1 ? marker + 1 : bad, Qt::green);
            plot.SetMarker(bad == 1 ? marker + 1 : bad, 9.0, "x");
            QCOMPARE(plot.GetPointCount(bad), 0);
            QCOMPARE(plot.GetX(channel, bad), bad == 0 ? 1.0 : 0.0);
            QCOMPARE(plot.GetChannelName(bad), std::string());
            QVERIFY(!plot.IsStatusIcon(bad));
        }
        // After all the bad calls only the point and the marker set before them remain, and the
        // channel keeps its default black.
        QCOMPARE(plot.GetChannelCount(), 1);
        QCOMPARE(plot.GetPointCount(channel), 1);
        QCOMPARE(plot.GetChannelColor(channel), QColor(Qt::black));
        QCOMPARE(plot.GetMarkerX(marker), 4.0);
        QCOMPARE(plot.GetMarkerLabel(marker), std::string("m"));
        QCOMPARE(plot.GetMarkerCount(), 1);
    }

    void aChannelKeepsItsNewestPointsUpToItsCapacity()
    {
        QWidget parent;
        CIOCompPlot plot;
        plot.Create(&parent, 1000, false);
        const int channel = plot.AddChannel("FP", false, true, true);
        plot.SetChannelCapacity(channel, 4);
        for (int i = 0; i < 10; ++i)
            plot.AddPointWithError(channel, i, i * 10.0, 1.0);
        // With a capacity of 4, ten points leave only the newest: x 6 to 9, y 60 to 90. The
        // partner drops in step, its first upper end being 60 + 1 = 61, and the y range is taken
        // from the kept points only.
        QCOMPARE(plot.GetPointCount(channel), 4);
        QCOMPARE(plot.GetX(channel, 0), 6.0);
        QCOMPARE(plot.GetY(channel, 3), 90.0);
        const int partner = plot.GetPartner(channel);
        QCOMPARE(plot.GetPointCount(partner), 4);
        QCOMPARE(plot.GetErrorUpper(partner, 0), 61.0);
        double minimum = 0, maximum = 0;
        QVERIFY(plot.GetDataYRange(channel, minimum, maximum));
        QCOMPARE(minimum, 60.0);
        QCOMPARE(maximum, 90.0);
    }

    void clearKeepsChannelsMarkersIconsAndTexts()
    {
        QWidget parent;
        CIOCompPlot plot;
        plot.Create(&parent, 1000, false);
        const int channel = plot.AddChannel("FP", false, true, true);
        plot.AddPointWithError(channel, 1.0, 2.0, 0.5);
        const int marker = plot.AddMarker(channel);
        plot.SetMarker(marker, 350.0, "QT = 350 ms");
        plot.CreateStatusIcons(true);
        plot.SetCaption("100nM");
        plot.SetInfoText("n = 12");
        const int annotations = plot.GetAnnotationCount();

        // Clear empties the data and resets each marker to x 0 with no label. It keeps the
        // channels, the marker itself, the icons and the texts, so the annotation count is
        // unchanged.
        plot.Clear();
        QCOMPARE(plot.GetChannelCount(), 2);
        QCOMPARE(plot.GetPointCount(channel), 0);
        QCOMPARE(plot.GetPointCount(plot.GetPartner(channel)), 0);
        QCOMPARE(plot.GetMarkerCount(), 1);
        QCOMPARE(plot.GetMarkerX(marker), 0.0);
        QCOMPARE(plot.GetMarkerLabel(marker), std::string());
        QCOMPARE(plot.GetAnnotationCount(), annotations);
        QVERIFY(plot.IsStatusIcon(plot.GetStatusIcon(true)));
        QCOMPARE(plot.GetCaption(), std::string("100nM"));
        QCOMPARE(plot.GetInfoText(), std::string("n = 12"));
        // Still a working plot.
        plot.AddPoint(channel, 5.0, 6.0);
        QCOMPARE(plot.GetPointCount(channel), 1);
    }

    void markersAreFoundByTheirLineOnly()
    {
        QWidget parent;
        CIOCompPlot plot;
        plot.Create(&parent, 1000, false);
        const int channel = plot.AddChannel("FP", false, true, false);
        plot.SetChannelColor(channel, QColor(0, 0, 255));
        QCOMPARE(plot.AddMarker(7), -1); // no such channel
        const int first = plot.AddMarker(channel);
        const int second = plot.AddMarker(channel);
        plot.SetMarker(first, 12.5, "max");
        plot.SetMarker(second, -3.0, "min");
        // The index after a marker belongs to its label. Setting or reading it as a marker does
        // nothing and gives 0, and only the marker line can be moved.
        plot.SetMarker(first + 1, 99.0, "label is no marker");
        QCOMPARE(plot.GetMarkerX(first), 12.5);
        QCOMPARE(plot.GetMarkerX(second), -3.0);
        QCOMPARE(plot.GetMarkerLabel(first), std::string("max"));
        QCOMPARE(plot.GetMarkerX(first + 1), 0.0);
        QCOMPARE(plot.GetMarkerX(-1), 0.0);
        QVERIFY(plot.IsAnnotationMovable(first));
        QVERIFY(!plot.IsAnnotationMovable(first + 1));
    }

    void labelsOfNearbyMarkersDoNotCover()
    {
        // The Na markers stand a few samples apart: each value must stay
        // readable, also after a marker has been moved.
        QWidget parent;
        parent.resize(600, 200);
        CIOCompPlot plot;
        plot.Create(&parent, 1000, false);
        // The plot is placed at 600 by 200 inside the parent so the label rectangles have a fixed
        // frame.
        plot.Move(0, 0, 600, 200);
        const int channel = plot.AddChannel("FP", false, true, false);
        plot.SetXRange(-4.0, 8.0);
        plot.SetYRange(-800.0, 900.0);
        const int first = plot.AddMarker(channel);
        const int second = plot.AddMarker(channel);
        const int third = plot.AddMarker(channel);
        // Three labels at x 0, 0.1 and 0.3 on an axis from -4 to 4 stand only a few pixels apart.
        plot.SetMarker(first, 0.0, "-5 \xB5V");
        plot.SetMarker(second, 0.3, "-727 \xB5V");
        plot.SetMarker(third, 0.1, "x");
        // The first marker moves onto the second's x and then back. Each time the labels must not
        // overlap and must stack downward in the order the markers were made, with the lowest
        // still inside the 600 by 200 plot.
        for (double x : {0.3, 0.0}) {
            plot.SetMarker(first, x, "-5 \xB5V");
            (void)plot.Render(); // lays the items out
            const QRect a = plot.GetMarkerLabelRect(first);
            const QRect b = plot.GetMarkerLabelRect(second);
            const QRect c = plot.GetMarkerLabelRect(third);
            QVERIFY(!a.isEmpty() && !b.isEmpty() && !c.isEmpty());
            QVERIFY2(!a.intersects(b) && !b.intersects(c) && !a.intersects(c), "labels overlap");
            QVERIFY(a.top() < b.top() && b.top() < c.top());
            QVERIFY(QRect(0, 0, 600, 200).contains(c));
        }
        // A label index has no label rectangle of its own.
        QCOMPARE(plot.GetMarkerLabelRect(first + 1), QRect());
    }

    void showSelectionSwitchesMarkersWithOrWithoutIcons()
    {
        QWidget parent;
        CIOCompPlot plot;
        plot.Create(&parent, 1000, false);
        const int channel = plot.AddChannel("FP", false, true, false);
        const int marker = plot.AddMarker(channel);
        // Without icons, ShowSelection only toggles whether markers can be moved.
        plot.CreateStatusIcons(false); // nothing
        QCOMPARE(plot.GetStatusIcon(true), -1);
        plot.ShowSelection(false);
        QVERIFY(!plot.IsAnnotationMovable(marker));
        plot.ShowSelection(true);
        QVERIFY(plot.IsAnnotationMovable(marker));

        plot.CreateStatusIcons(true);
        plot.CreateStatusIcons(true); // once per plot
        // Four annotations: the marker's line and its label, plus one red and one green icon. The
        // second CreateStatusIcons added none.
        QCOMPARE(plot.GetAnnotationCount(), 4);
        const int red = plot.GetStatusIcon(false);
        const int green = plot.GetStatusIcon(true);
        QVERIFY(plot.IsStatusIcon(red) && plot.IsStatusIcon(green) && !plot.IsStatusIcon(marker));
        // With icons, ShowSelection also picks which one is visible: red when off, green when on.
        plot.ShowSelection(false);
        QVERIFY(plot.IsAnnotationVisible(red) && !plot.IsAnnotationVisible(green));
        QVERIFY(!plot.IsAnnotationMovable(marker));
        plot.ShowSelection(true);
        QVERIFY(!plot.IsAnnotationVisible(red) && plot.IsAnnotationVisible(green));
    }

    void mouseGesturesRaiseEventsWithTheChildId()
    {
        QWidget parent;
        parent.resize(600, 400);
        CIOCompPlot plot;
        // 1007 is the child id that comes back as the first argument of each signal.
        plot.Create(&parent, 1007, true);
        plot.Move(0, 0, 600, 400);
        parent.show();
        // Mouse tests need the window shown and exposed so the events reach the widget.
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        const int channel = plot.AddChannel("FP", false, true, false);
        plot.AddPoint(channel, 0.0, 0.0);
        plot.SetXRange(0.0, 100.0);
        plot.SetYRange(-10.0, 20.0);
        const int marker = plot.AddMarker(channel);
        plot.SetMarker(marker, 50.0, "QT");
        plot.CreateStatusIcons(true);
        QWidget* widget = plot.GetWidget();
        QSignalSpy clicks(&plot, &CIOCompPlot::PlotClicked);
        QSignalSpy annotationClicks(&plot, &CIOCompPlot::AnnotationClicked);
        QSignalSpy dragged(&plot, &CIOCompPlot::MarkerDragged);
        QSignalSpy released(&plot, &CIOCompPlot::MarkerReleased);

        // ToPixel maps data to widget pixels; a click on the empty data area is a plot click that
        // carries the id.
        QTest::mouseClick(widget, Qt::LeftButton, {}, plot.ToPixel(20.0, 5.0));
        QCOMPARE(clicks.count(), 1);
        QCOMPARE(clicks.at(0).at(0).toInt(), 1007);
        // On the marker's label, a text: a plot click too.
        QTest::mouseClick(widget, Qt::LeftButton, {}, plot.ToPixel(50.0, 10.0) + QPoint(12, 8));
        QCOMPARE(clicks.count(), 2);
        QCOMPARE(annotationClicks.count(), 0);

        // SetYRange(-10, 20) is a minimum and a span, so y runs up to 10 and (0, 10) is the
        // top-left corner. A click 12 pixels inside hits the icon from GetStatusIcon(true),
        // raising AnnotationClicked with its index and no plot click.
        const QPoint corner = plot.ToPixel(0.0, 10.0); // top-left of the data area
        QTest::mouseClick(widget, Qt::LeftButton, {}, corner + QPoint(12, 12));
        QCOMPARE(annotationClicks.count(), 1);
        QCOMPARE(annotationClicks.at(0).at(1).toInt(), plot.GetStatusIcon(true));
        QCOMPARE(clicks.count(), 2);

        // Drag the marker from 50 to 75.
        const QPoint from = plot.ToPixel(50.0, 0.0);
        const QPoint to = plot.ToPixel(75.0, 0.0);
        QTest::mousePress(widget, Qt::LeftButton, {}, from);
        QTest::mouseMove(widget, (from + to) / 2);
        QTest::mouseMove(widget, to);
        QTest::mouseRelease(widget, Qt::LeftButton, {}, to);
        QVERIFY(dragged.count() >= 1);
        QCOMPARE(dragged.last().at(1).toInt(), marker);
        QCOMPARE(released.count(), 1);
        QCOMPARE(released.at(0).at(0).toInt(), 1007);
        QCOMPARE(released.at(0).at(1).toInt(), marker);
        // The marker must land within half a unit of 75; on failure the message prints its actual
        // x.
        QVERIFY2(std::abs(plot.GetMarkerX(marker) - 75.0) < 0.5,
                 qPrintable(QString::number(plot.GetMarkerX(marker))));
        QCOMPARE(plot.GetXMin(), 0.0); // the axes did not pan

        // With the tool off the marker stays.
        plot.SetInteraction(false);
        QTest::mousePress(widget, Qt::LeftButton, {}, to);
        QTest::mouseMove(widget, from);
        QTest::mouseRelease(widget, Qt::LeftButton, {}, from);
        // No new release signal, so nothing was dragged.
        QCOMPARE(released.count(), 1);
        QVERIFY(std::abs(plot.GetMarkerX(marker) - 75.0) < 0.5);
    }

    void zoomBoxZoomsOnceThenPansAgain()
    {
        QWidget parent;
        parent.resize(600, 400);
        CIOCompPlot plot;
        plot.Create(&parent, 1000, true);
        plot.Move(0, 0, 600, 400);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        plot.SetXRange(0.0, 100.0);
        plot.SetYRange(0.0, 100.0);
        // ZoomBox arms a one-time box. Dragging from (20, 80) to (40, 60) sets x from 20 with a
        // span of 20, and then the tool disarms; QTRY allows for that happening after the release
        // returns.
        plot.ZoomBox();
        QVERIFY(plot.IsZoomBoxArmed());
        const QPoint from = plot.ToPixel(20.0, 80.0);
        const QPoint to = plot.ToPixel(40.0, 60.0);
        QTest::mousePress(plot.GetWidget(), Qt::LeftButton, {}, from);
        QTest::mouseMove(plot.GetWidget(), to);
        QTest::mouseRelease(plot.GetWidget(), Qt::LeftButton, {}, to);
        QVERIFY2(std::abs(plot.GetXMin() - 20.0) < 1.0 && std::abs(plot.GetXSpan() - 20.0) < 1.0,
                 qPrintable(QString("%1 %2").arg(plot.GetXMin()).arg(plot.GetXSpan())));
        QTRY_VERIFY(!plot.IsZoomBoxArmed());
    }

    void zoomToFitShowsAllDataWithErrorBars()
    {
        QWidget parent;
        CIOCompPlot plot;
        plot.Create(&parent, 1000, false);
        plot.SetXRange(0.0, 1.0);
        plot.SetYRange(0.0, 1.0);
        plot.ZoomToFit(); // no data: the axes stay
        QCOMPARE(plot.GetXSpan(), 1.0);
        const int channel = plot.AddChannel("R", true, true, true);
        plot.AddPointWithError(channel, 10.0, 100.0, 20.0);
        plot.AddPointWithError(channel, 30.0, 90.0, 5.0);
        // Error bars count in the fit: y runs from 100 - 20 = 80 to 100 + 20 = 120, giving a
        // minimum of 80 and a span of 40. x runs from 10 to 30.
        plot.ZoomToFit();
        QCOMPARE(plot.GetXMin(), 10.0);
        QCOMPARE(plot.GetXSpan(), 20.0);
        QCOMPARE(plot.GetYMin(), 80.0);
        QCOMPARE(plot.GetYSpan(), 40.0);
    }

    // The picture of a plot with a trace is not blank: the trace's red is there
    // in the data area and nowhere in an empty plot of the same size.
    void renderedPngShowsTheTrace()
    {
        QWidget parent;
        CIOCompPlot empty, full;
        for (CIOCompPlot* plot : {&empty, &full}) {
            plot->Create(&parent, 1000, false); // never shown
            plot->Move(0, 0, 640, 300);
            plot->SetXRange(0.0, 10.0);
            plot->SetYRange(-50.0, 100.0);
        }
        FillTrace(full);
        full.SetCaption("100nM");
        const QString emptyPath = OutPath("empty.png");
        const QString fullPath = OutPath("full.png");
        QVERIFY(empty.SaveAsPng(emptyPath.toStdString()));
        QVERIFY(full.SaveAsPng(fullPath.toStdString()));
        const QImage emptyImage(emptyPath);
        const QImage fullImage(fullPath);
        QCOMPARE(fullImage.size(), QSize(640, 300)); // the plot's size, not the library's default
        QCOMPARE(emptyImage.size(), fullImage.size());
        const QRect all(QPoint(0, 0), fullImage.size());
        // Red within 40 per channel: none in the empty plot, over 500 pixels where the trace is.
        QCOMPARE(CountColor(emptyImage, Qt::red, all), 0);
        QVERIFY2(CountColor(fullImage, Qt::red, all) > 500,
                 qPrintable(QString::number(CountColor(fullImage, Qt::red, all))));
        // Beyond the red, over 1000 pixels must differ in all between the two pictures.
        int differing = 0;
        for (int y = 0; y < fullImage.height(); ++y)
            for (int x = 0; x < fullImage.width(); ++x)
                differing += fullImage.pixel(x, y) != emptyImage.pixel(x, y);
        QVERIFY2(differing > 1000, qPrintable(QString::number(differing)));
        // Axis labels are drawn in black on the left of the data area.
        const QPoint dataLeft = full.ToPixel(0.0, 0.0);
        // Everything left of the data area, minus a 2-pixel margin, must hold over 50 black
        // pixels.
        QVERIFY(CountColor(fullImage, Qt::black, QRect(0, 0, dataLeft.x() - 2, fullImage.height())) > 50);
    }

    void everyPictureFormatWritesAReadableFile()
    {
        QWidget parent;
        CIOCompPlot plot;
        plot.Create(&parent, 1000, false);
        plot.Move(0, 0, 320, 240);
        FillTrace(plot);
        // Each case pairs a file name with the member function that writes it, which the loop
        // calls through the pointer.
        struct Case
        {
            const char* Name;
            bool (CIOCompPlot::*Save)(const std::string&);
        };
        const Case cases[] = {{"p.bmp", &CIOCompPlot::SaveAsBitmap},
                              {"p.jpg", &CIOCompPlot::SaveAsJpeg},
                              {"p.png", &CIOCompPlot::SaveAsPng},
                              {"p.svg", &CIOCompPlot::SaveAsMetafile}};
        for (const Case& c : cases) {
            const QString path = m_Dir.filePath(c.Name);
            QVERIFY2((plot.*c.Save)(path.toStdString()), c.Name);
            QImage image;
            // An SVG is not loaded as an image here. Its renderer must accept it and report the
            // plot's size as its view box.
            if (path.endsWith(".svg")) {
                QSvgRenderer svg(path);
                QVERIFY2(svg.isValid(), c.Name);
                QCOMPARE(svg.viewBox(), QRect(0, 0, 320, 240));
                continue;
            }
            QVERIFY2(image.load(path), c.Name);
            QCOMPARE(image.size(), QSize(320, 240));
            // Bitmap, JPEG and PNG must each come back at 320 by 240 with over 100 reddish pixels
            // from the trace.
            QVERIFY2(CountReddish(image, image.rect()) > 100, c.Name);
        }
        // A folder that does not exist: false, and nothing written.
        const QString missing = m_Dir.filePath("no/such/folder/p.png");
        QVERIFY(!plot.SaveAsPng(missing.toStdString()));
        QVERIFY(!plot.SaveAsMetafile(m_Dir.filePath("no/such/p.svg").toStdString()));
        QVERIFY(!QFile::exists(missing));

        // Paths are the file system's bytes: a folder named in German opens.
        const std::string folder = m_Dir.path().toStdString() + "/Messungen M\xC3\xA4rz";
        std::filesystem::create_directory(folder);
        QVERIFY(plot.SaveAsPng(folder + "/p.png"));
        QVERIFY(std::filesystem::exists(folder + "/p.png"));
        // The UTF-8 bytes of the std::string name map to the same path as the QString, and
        // FromQPath turns it back into the same bytes.
        QCOMPARE(ToQPath(folder + "/p.png"), m_Dir.filePath(QString::fromUtf8("Messungen M\u00e4rz/p.png")));
        QCOMPARE(FromQPath(ToQPath(folder)), folder);
    }

    // Data outside a zoomed range must not draw over the axes in the SVG.
    void zoomedSvgKeepsTheDataInsideTheDataArea()
    {
        QWidget parent;
        CIOCompPlot plot;
        plot.Create(&parent, 1000, false);
        plot.Move(0, 0, 500, 300);
        plot.SetBackgroundColor(Qt::white);
        FillTrace(plot);
        plot.SetXRange(2.0, 4.0);    // the trace runs on left and right of it
        plot.SetYRange(-20.0, 40.0); // and above and below it
        const QString path = OutPath("zoomed.svg");
        QVERIFY(plot.SaveAsMetafile(path.toStdString()));
        QSvgRenderer svg(path);
        QVERIFY(svg.isValid());
        // The SVG is drawn back onto white at the plot's size so its pixels can be counted against
        // ToPixel positions.
        QImage image(500, 300, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        svg.render(&painter);
        painter.end();
        image.save(OutPath("zoomed-svg.png"));
        const QPoint topLeft = plot.ToPixel(2.0, 40.0);
        const QPoint bottomRight = plot.ToPixel(6.0, -20.0);
        const QRect data(topLeft, bottomRight);
        QVERIFY(CountColor(image, Qt::red, data) > 100);
        // Red must appear inside the data rectangle, and none outside it once widened by one pixel
        // on each side.
        const int outside = CountColor(image, Qt::red, image.rect()) -
                            CountColor(image, Qt::red, data.adjusted(-1, -1, 1, 1));
        QVERIFY2(outside == 0, qPrintable(QString("%1 red pixels outside the data area").arg(outside)));
    }

    // Doses are spread by their decade: 1e-8 lies halfway between 1e-10 and 1e-6.
    void logDoseAxisSpreadsDecadesEvenly()
    {
        QWidget parent;
        CIOCompPlot plot;
        plot.Create(&parent, 1000, false);
        plot.Move(0, 0, 600, 300);
        plot.SetLogDoseAxis(true);
        QVERIFY(plot.IsLogDoseAxis());
        // A minimum of 1e-10 and a span of 1e-6 - 1e-10 put the axis end at exactly 1e-6.
        plot.SetXRange(1e-10, 1e-6 - 1e-10);
        const int channel = plot.AddChannel("R", true, true, true);
        plot.AddPointWithError(channel, 1e-9, 100.0, 5.0);
        plot.AddPointWithError(channel, 1e-7, 80.0, 5.0);
        plot.SetYRange(50.0, 100.0);
        plot.SetXTitle("Dose [mol]");
        QVERIFY(plot.SaveAsPng(OutPath("log.png").toStdString()));
        const int left = plot.ToPixel(1e-10, 0.0).x();
        const int middle = plot.ToPixel(1e-8, 0.0).x();
        const int right = plot.ToPixel(1e-6, 0.0).x();
        // On the log axis the exponents -10, -8 and -6 are evenly spaced, so the two halves may
        // differ only by one pixel of rounding.
        QVERIFY2(std::abs((middle - left) - (right - middle)) <= 1,
                 qPrintable(QString("%1 %2 %3").arg(left).arg(middle).arg(right)));
        plot.SetLogDoseAxis(false);
        QVERIFY(!plot.IsLogDoseAxis());
        const int linearMiddle = plot.ToPixel(1e-8, 0.0).x();
        // On a linear axis up to 1e-6, 1e-8 lies in the first hundredth.
        QVERIFY2(linearMiddle - left < (right - left) / 50, qPrintable(QString::number(linearMiddle - left)));
    }

private:
    // m_Dir holds files that are removed with the test; m_Out is where pictures to keep go, as set
    // in initTestCase.
    QTemporaryDir m_Dir;
    QString m_Out;
};

CORVANE_QTEST_MAIN(TestPlotWrapper)
#include "test_plot_wrapper.moc"
