/*
 * Wraps one QCustomPlot widget as a plot of numbered channels, each optionally paired with an
 * error-bar partner. It adds annotations (caption, info text, status icons, and draggable marker
 * lines with labels), throttled repainting, mouse handling and picture export. Create builds the
 * widget and must come first; many calls do nothing or return neutral values while no widget
 * exists. Channels and annotations are addressed by their positions in m_Channels and
 * m_Annotations, which Create empties together with the old widget. Every change goes through
 * Changed, which honours batches and suspensions and limits repaints. Mouse actions end as signals
 * carrying m_ChildId.
 */
#include "CIOCompPlot.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QApplication>
#include <QClipboard>
#include <QImageWriter>
#include <QMouseEvent>
#include <QPainter>
#include <QPicture>
#include <QSaveFile>
#include <QSvgGenerator>
#include <qcustomplot.h>

#include "QtText.h"

namespace {

// Changed and ReplotNow use this as the shortest gap between two replots.
constexpr int kRepaintIntervalMs = 40; // 25 repaints per second at most
// Also used as the caption's extra left offset when status icons are present.
constexpr int kIconSize = 22;          // the icon image with its margin
constexpr int kCornerPadding = 4;      // caption and info text from the data area's corner

// The status icons: a red disc with a white bar (excluded) and a green disc with
// a white tick (included), on a transparent square with a small margin.
QPixmap MakeStatusIcon(bool included)
{
    QPixmap pixmap(kIconSize, kIconSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The disc lies on half-pixel coordinates inside the 22-pixel square; the 1-pixel outline is
    // drawn around it.
    const QRectF disc(4.5, 4.5, 15.0, 15.0);
    painter.setPen(QPen(included ? QColor(0, 100, 0) : QColor(128, 0, 0), 1.0));
    painter.setBrush(included ? QColor(0, 170, 0) : QColor(220, 0, 0));
    painter.drawEllipse(disc);
    painter.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (included) {
        const QPointF tick[] = {{8.0, 12.5}, {11.0, 15.5}, {16.0, 9.0}};
        painter.drawPolyline(tick, 3);
    } else {
        painter.drawLine(QPointF(8.0, 12.0), QPointF(16.0, 12.0));
    }
    return pixmap;
}

} // namespace

CIOCompPlot::CIOCompPlot()
{
    // A single shot only: Changed starts the timer for the remainder of the interval, and a
    // pending shot covers any number of changes.
    m_ReplotTimer.setSingleShot(true);
    connect(&m_ReplotTimer, &QTimer::timeout, this, &CIOCompPlot::ReplotNow);
}

CIOCompPlot::~CIOCompPlot()
{
    // The plot widget owns its graphs, error bars and items, so deleting it frees everything the
    // index lists point to.
    delete m_Plot.data();
}

void CIOCompPlot::Create(QWidget* parent, int childId, bool visible)
{
    // Re-creation drops the old widget first. Every stored channel and annotation index would
    // otherwise refer to objects that no longer exist.
    delete m_Plot.data();
    m_Channels.clear();
    m_Annotations.clear();
    m_MarkerLines.clear();
    m_MarkerLabels.clear();
    m_MarkerChannels.clear();
    m_Images.clear();
    // -1 marks "not created yet"; the setters create these annotations lazily.
    m_IconExcluded = m_IconIncluded = m_Caption = m_Info = -1;
    // The corner tracer belonged to the old widget and is rebuilt by PlaceCornerTexts.
    m_Corner = nullptr;

    m_ChildId = childId;
    m_CreatedVisible = visible;
    m_Plot = new QCustomPlot(parent);
    // The child id gives each plot a distinct object name, for example "plot3".
    m_Plot->setObjectName(QStringLiteral("plot%1").arg(childId));
    m_Plot->setGeometry(0, 0, kInitialSize, kInitialSize);
    // A plot that is never shown gets no resize event: give it its size now.
    m_Plot->setViewport(QRect(0, 0, kInitialSize, kInitialSize));
    m_Plot->legend->setVisible(false);
    // No antialiasing and cached tick labels keep drags and frequent replots cheap.
    m_Plot->setNoAntialiasingOnDrag(true);
    m_Plot->setPlottingHint(QCP::phCacheLabels, true);
    m_Plot->xAxis->grid()->setSubGridVisible(false);
    m_Plot->setBackground(QBrush(m_Background));
    m_Plot->setVisible(visible);

    connect(m_Plot, &QCustomPlot::mousePress, this, &CIOCompPlot::OnMousePress);
    connect(m_Plot, &QCustomPlot::mouseMove, this, &CIOCompPlot::OnMouseMove);
    connect(m_Plot, &QCustomPlot::mouseRelease, this, &CIOCompPlot::OnMouseRelease);
    // After a box zoom the selection mode goes back to none on the next turn of the event loop.
    // The deferred call checks whether the widget still exists.
    connect(m_Plot->selectionRect(), &QCPSelectionRect::accepted, this, [this] {
        // One zoom per command: the next drag pans again.
        QTimer::singleShot(0, this, [this] {
            if (m_Plot)
                m_Plot->setSelectionRectMode(QCP::srmNone);
        });
    });
    // A cancelled box ends the zoom command at once, so the next drag pans.
    connect(m_Plot->selectionRect(), &QCPSelectionRect::canceled, this, [this] {
        if (m_Plot)
            m_Plot->setSelectionRectMode(QCP::srmNone);
    });

    // The two-state tool starts off; creation switches it on once.
    m_Interaction = false;
    // SetInteraction does nothing when the value is unchanged, so the flag was forced to false to
    // make ApplyInteraction run on the new widget.
    SetInteraction(true);
    // Starting the clock here means a change within the first 40 ms is deferred by the timer
    // instead of replotted at once.
    m_SinceReplot.start();
}

QWidget* CIOCompPlot::GetWidget() const
{
    return m_Plot.data();
}

void CIOCompPlot::Show(bool visible)
{
    if (m_Plot)
        m_Plot->setVisible(visible);
}

void CIOCompPlot::Move(int x, int y, int width, int height)
{
    if (!m_Plot)
        return;
    m_Plot->setGeometry(x, y, width, height);
    // A visible widget updates its viewport from its resize event; a hidden one gets the new size
    // here, so renders and coordinate conversions use it.
    if (!m_Plot->isVisible())
        m_Plot->setViewport(QRect(0, 0, width, height));
    Changed();
}

// ---- Channels -----------------------------------------------------------------

int CIOCompPlot::AddChannel(const std::string& name, bool showMarkers, bool showLine, bool withErrorBars)
{
    // Without a widget no graph can exist; -1 is the "no channel" value used throughout.
    if (!m_Plot)
        return -1;
    Channel channel;
    channel.Name = name;
    channel.Graph = m_Plot->addGraph();
    channel.Graph->setName(ToQString(name));
    channel.Graph->setLineStyle(showLine ? QCPGraph::lsLine : QCPGraph::lsNone);
    channel.Graph->setScatterStyle(showMarkers ? QCPScatterStyle(QCPScatterStyle::ssDisc, 5.0)
                                               : QCPScatterStyle(QCPScatterStyle::ssNone));
    channel.Graph->setPen(QPen(Qt::black, 1.0));
    // The new channel's number is its position in m_Channels. A partner takes the next slot, so a
    // first channel with error bars is 0, its partner 1, and the next AddChannel returns 2.
    const int index = GetChannelCount();
    m_Channels.push_back(channel);
    if (withErrorBars) {
        // The partner holds the same points and draws only their error bars.
        Channel partner;
        partner.Name = name;
        partner.Graph = m_Plot->addGraph();
        partner.Graph->setLineStyle(QCPGraph::lsNone);
        partner.Graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssNone));
        partner.Graph->removeFromLegend();
        // The error bars are attached to the partner's graph. They take their x and y from it and
        // keep only the error values themselves.
        partner.Bars = new QCPErrorBars(m_Plot->xAxis, m_Plot->yAxis);
        partner.Bars->setDataPlottable(partner.Graph);
        // Value errors draw vertical bars above and below each point.
        partner.Bars->setErrorType(QCPErrorBars::etValueError);
        partner.Bars->setWhiskerWidth(6.0);
        partner.Bars->setPen(QPen(Qt::black, 1.0));
        partner.Bars->removeFromLegend();
        // Set through the vector, because the local copy was already pushed; changing it would be
        // lost.
        m_Channels[index].Partner = GetChannelCount();
        m_Channels.push_back(partner);
    }
    Changed();
    return index;
}

std::string CIOCompPlot::GetChannelName(int channel) const
{
    // An index that IsChannel rejects gives an empty name.
    return IsChannel(channel) ? m_Channels[channel].Name : std::string();
}

int CIOCompPlot::GetPartner(int channel) const
{
    // -1 means the channel has no error-bar partner.
    return IsChannel(channel) ? m_Channels[channel].Partner : -1;
}

void CIOCompPlot::SetChannelColor(int channel, const QColor& color)
{
    if (!IsChannel(channel))
        return;
    // Line pen, marker outline and fill, and any error-bar pen all take the new colour.
    auto recolor = [&color](const Channel& c) {
        QPen pen = c.Graph->pen();
        pen.setColor(color);
        c.Graph->setPen(pen);
        QCPScatterStyle scatter = c.Graph->scatterStyle();
        scatter.setPen(QPen(color));
        scatter.setBrush(color);
        c.Graph->setScatterStyle(scatter);
        if (c.Bars) {
            QPen barPen = c.Bars->pen();
            barPen.setColor(color);
            c.Bars->setPen(barPen);
        }
    };
    recolor(m_Channels[channel]);
    // The partner follows, so the error bars match their curve.
    if (m_Channels[channel].Partner >= 0)
        recolor(m_Channels[m_Channels[channel].Partner]);
    Changed();
}

QColor CIOCompPlot::GetChannelColor(int channel) const
{
    return IsChannel(channel) ? m_Channels[channel].Graph->pen().color() : QColor();
}

void CIOCompPlot::SetChannelLineWidth(int channel, double width)
{
    // Only the channel's own graph pen changes; the partner's graph draws no line and its bars
    // keep their width.
    if (!IsChannel(channel))
        return;
    QPen pen = m_Channels[channel].Graph->pen();
    pen.setWidthF(width);
    m_Channels[channel].Graph->setPen(pen);
    Changed();
}

void CIOCompPlot::SetChannelCapacity(int channel, int points)
{
    if (!IsChannel(channel))
        return;
    // A negative count is clamped to 0, which AppendPoint treats as unlimited.
    m_Channels[channel].Capacity = std::max(points, 0);
    TrimToCapacity(channel);
    // The partner gets the same limit, so both graphs keep the same number of points.
    if (m_Channels[channel].Partner >= 0) {
        m_Channels[m_Channels[channel].Partner].Capacity = m_Channels[channel].Capacity;
        TrimToCapacity(m_Channels[channel].Partner);
    }
    Changed();
}

void CIOCompPlot::AppendPoint(int channel, double x, double y, double error)
{
    // There is no range check here; the public callers check the channel before calling.
    Channel& c = m_Channels[channel];
    // The graph container keeps points ordered by x, whatever order they arrive in.
    c.Graph->data()->add(QCPGraphData(x, y));
    // The error is used for both the upper and lower bar, appended in arrival order.
    if (c.Bars)
        c.Bars->data()->append(QCPErrorBarsData(error, error));
    // Trimming runs only once the limit is exceeded, so an unlimited channel never trims.
    if (c.Capacity > 0 && c.Graph->data()->size() > c.Capacity)
        TrimToCapacity(channel);
}

void CIOCompPlot::TrimToCapacity(int channel)
{
    Channel& c = m_Channels[channel];
    auto data = c.Graph->data();
    // For example, capacity 100 and 103 points gives an excess of 3.
    const int excess = data->size() - c.Capacity;
    if (c.Capacity <= 0 || excess <= 0)
        return;
    // The oldest points go. The container keeps its points ordered by x, and
    // removing a leading block only moves its start.
    data->removeBefore((data->constBegin() + excess)->key);
    if (c.Bars) {
        auto bars = c.Bars->data();
        // The bars are cut from the front by the same surplus, 103 minus 100, so they stay level
        // with the points.
        const int surplus = static_cast<int>(bars->size()) - data->size();
        if (surplus > 0)
            bars->remove(0, surplus);
    }
}

void CIOCompPlot::AddPoint(int channel, double x, double y)
{
    if (!IsChannel(channel))
        return;
    // A channel's own graph has no bars, so the error passed is 0.
    AppendPoint(channel, x, y, 0.0);
    Changed();
}

void CIOCompPlot::AddPointWithError(int channel, double x, double y, double e)
{
    if (!IsChannel(channel))
        return;
    // The main graph gets the point alone; the partner, if any, gets the same point with the error
    // e.
    AppendPoint(channel, x, y, 0.0);
    if (m_Channels[channel].Partner >= 0)
        AppendPoint(m_Channels[channel].Partner, x, y, e);
    Changed();
}

int CIOCompPlot::GetPointCount(int channel) const
{
    // Unknown channels count as empty, and the index checks in GetX and GetY rely on that.
    return IsChannel(channel) ? m_Channels[channel].Graph->data()->size() : 0;
}

double CIOCompPlot::GetX(int channel, int i) const
{
    if (i < 0 || i >= GetPointCount(channel))
        return 0.0;
    // The index counts points in x order, not in the order they were added.
    return (m_Channels[channel].Graph->data()->constBegin() + i)->key;
}

double CIOCompPlot::GetY(int channel, int i) const
{
    if (i < 0 || i >= GetPointCount(channel))
        return 0.0;
    return (m_Channels[channel].Graph->data()->constBegin() + i)->value;
}

double CIOCompPlot::GetErrorUpper(int channel, int i) const
{
    // Only a partner channel carries bars, so for a plain channel or a missing bar entry the
    // result is 0.
    if (i < 0 || i >= GetPointCount(channel) || !m_Channels[channel].Bars ||
        i >= m_Channels[channel].Bars->data()->size())
        return 0.0;
    // For example, y 80 with an upper error of 5 gives 85.
    return GetY(channel, i) + m_Channels[channel].Bars->data()->at(i).errorPlus;
}

bool CIOCompPlot::GetDataYRange(int channel, double& minimum, double& maximum) const
{
    if (GetPointCount(channel) == 0)
        return false;
    bool found = false;
    // found stays false when no usable value exists. minimum and maximum are then left untouched
    // and false is returned.
    const QCPRange range = m_Channels[channel].Graph->data()->valueRange(found);
    if (!found)
        return false;
    minimum = range.lower;
    maximum = range.upper;
    return true;
}

void CIOCompPlot::RemoveAllChannels()
{
    if (!m_Plot)
        return;
    // This removes every graph and error-bar set; annotations and markers stay.
    m_Plot->clearPlottables();
    m_Channels.clear();
    Changed();
}

void CIOCompPlot::ClearChannel(int channel)
{
    if (!IsChannel(channel))
        return;
    // Covers the channel and its partner. A partner number that IsChannel rejects, such as -1 for
    // none, is skipped.
    for (int c : {channel, m_Channels[channel].Partner}) {
        if (!IsChannel(c))
            continue;
        m_Channels[c].Graph->data()->clear();
        if (m_Channels[c].Bars)
            m_Channels[c].Bars->data()->clear();
    }
    Changed();
}

void CIOCompPlot::Clear()
{
    // Markers stay but move to x 0 with empty labels; channels stay too, with no points.
    for (int marker : m_MarkerLines)
        SetMarker(marker, 0.0, std::string());
    for (Channel& c : m_Channels) {
        c.Graph->data()->clear();
        if (c.Bars)
            c.Bars->data()->clear();
    }
    Changed();
}

// ---- Axes ---------------------------------------------------------------------

void CIOCompPlot::SetXRange(double minimum, double span)
{
    if (!m_Plot)
        return;
    // The range runs from minimum to minimum plus span, the same form CPropUI keeps its displayed
    // ranges in.
    m_Plot->xAxis->setRange(minimum, minimum + span);
    Changed();
}

void CIOCompPlot::SetYRange(double minimum, double span)
{
    if (!m_Plot)
        return;
    m_Plot->yAxis->setRange(minimum, minimum + span);
    Changed();
}

double CIOCompPlot::GetXMin() const
{
    // Without a widget every range getter reads 0.
    return m_Plot ? m_Plot->xAxis->range().lower : 0.0;
}

double CIOCompPlot::GetXSpan() const
{
    return m_Plot ? m_Plot->xAxis->range().size() : 0.0;
}

double CIOCompPlot::GetYMin() const
{
    return m_Plot ? m_Plot->yAxis->range().lower : 0.0;
}

double CIOCompPlot::GetYSpan() const
{
    return m_Plot ? m_Plot->yAxis->range().size() : 0.0;
}

void CIOCompPlot::SetXTitle(const std::string& title)
{
    // The titles are kept apart from the axes so that showing the labels again can restore them.
    m_XTitle = title;
    ApplyLabels();
}

void CIOCompPlot::SetYTitle(const std::string& title)
{
    m_YTitle = title;
    ApplyLabels();
}

void CIOCompPlot::ShowXLabels(bool show)
{
    m_XLabels = show;
    ApplyLabels();
}

void CIOCompPlot::ShowYLabels(bool show)
{
    m_YLabels = show;
    ApplyLabels();
}

void CIOCompPlot::ApplyLabels()
{
    if (!m_Plot)
        return;
    m_Plot->xAxis->setTickLabels(m_XLabels);
    // A hidden label row also drops the axis title, so no title hangs beside an axis without
    // numbers.
    m_Plot->xAxis->setLabel(m_XLabels ? ToQString(m_XTitle) : QString());
    m_Plot->yAxis->setTickLabels(m_YLabels);
    m_Plot->yAxis->setLabel(m_YLabels ? ToQString(m_YTitle) : QString());
    Changed();
}

void CIOCompPlot::SetLogDoseAxis(bool logarithmic)
{
    if (!m_Plot)
        return;
    QCPAxis* axis = m_Plot->xAxis;
    if (logarithmic) {
        // The log ticker places ticks at powers of ten, and the axis maps doses logarithmically.
        axis->setScaleType(QCPAxis::stLogarithmic);
        axis->setTicker(QSharedPointer<QCPAxisTickerLog>(new QCPAxisTickerLog));
        // "eb" with no digits: 10 to the power of the exponent.
        axis->setNumberFormat(QStringLiteral("eb"));
        axis->setNumberPrecision(0);
    } else {
        axis->setScaleType(QCPAxis::stLinear);
        axis->setTicker(QSharedPointer<QCPAxisTicker>(new QCPAxisTicker));
        // A linear axis goes back to a general format with six significant digits.
        axis->setNumberFormat(QStringLiteral("gb"));
        axis->setNumberPrecision(6);
    }
    Changed();
}

bool CIOCompPlot::IsLogDoseAxis() const
{
    return m_Plot && m_Plot->xAxis->scaleType() == QCPAxis::stLogarithmic;
}

// ---- Colours ------------------------------------------------------------------

void CIOCompPlot::SetBackgroundColor(const QColor& color)
{
    if (!m_Plot)
        return;
    // Kept for renders, corner-text backings and SVG margins, which all repaint the background
    // themselves.
    m_Background = color;
    m_Plot->setBackground(QBrush(color));
    Changed();
}

void CIOCompPlot::SetDataAreaColor(const QColor& color)
{
    if (!m_Plot)
        return;
    m_Plot->axisRect()->setBackground(QBrush(color));
    // The corner texts take their backing from the data area's colour, so they follow the change.
    PlaceCornerTexts();
    Changed();
}

void CIOCompPlot::SetGridColor(const QColor& color)
{
    if (!m_Plot)
        return;
    for (QCPAxis* axis : {m_Plot->xAxis, m_Plot->yAxis}) {
        QPen pen = axis->grid()->pen();
        pen.setColor(color);
        axis->grid()->setPen(pen);
        QPen zero = axis->grid()->zeroLinePen();
        zero.setColor(color);
        // The zero line is a separate pen and is recoloured too, so it matches the grid.
        axis->grid()->setZeroLinePen(zero);
    }
    Changed();
}

void CIOCompPlot::SetAxesColor(const QColor& color)
{
    if (!m_Plot)
        return;
    // The top axis is included, so a visible top border matches the others.
    for (QCPAxis* axis : {m_Plot->xAxis, m_Plot->xAxis2, m_Plot->yAxis}) {
        axis->setBasePen(QPen(color));
        axis->setTickPen(QPen(color));
        axis->setSubTickPen(QPen(color));
        axis->setTickLabelColor(color);
        axis->setLabelColor(color);
    }
    Changed();
}

void CIOCompPlot::ShowLegend(bool show)
{
    if (!m_Plot)
        return;
    // The legend stands in a column of its own right of the data area, at its
    // top, where it hides no curve; hidden, it gives that room back.
    QCPLayoutInset* inset = m_Plot->axisRect()->insetLayout();
    QCPLayoutGrid* layout = m_Plot->plotLayout();
    // The legend column exists exactly when the layout has a second column whose first cell is a
    // grid.
    auto* column = layout->columnCount() > 1 ? qobject_cast<QCPLayoutGrid*>(layout->element(0, 1)) : nullptr;
    if (show && !column) {
        // take succeeds only if the legend sits in the inset layout. Otherwise nothing is moved
        // and the layout is left as it is.
        if (inset->take(m_Plot->legend)) {
            column = new QCPLayoutGrid;
            layout->addElement(0, 1, column);
            // A tiny stretch factor lets the column take only the width the legend needs, leaving
            // the rest to the data area.
            layout->setColumnStretchFactor(1, 0.001);
            column->setMargins(QMargins(8, 0, 8, 0));
            column->addElement(0, 0, m_Plot->legend);
            column->addElement(1, 0, new QCPLayoutElement(m_Plot)); // the room below it
            // The empty element below takes the spare height, which holds the legend at the top.
            column->setRowStretchFactor(0, 0.001);
            // Level with the top of the data area.
            column->setMinimumMargins(QMargins(0, m_Plot->axisRect()->margins().top(), 0, 0));
        }
    } else if (!show && column) {
        if (column->take(m_Plot->legend)) {
            layout->remove(column);
            // simplify removes the now-empty second column, so the data area regains the full
            // width.
            layout->simplify();
            inset->addElement(m_Plot->legend, Qt::AlignRight | Qt::AlignTop);
        }
    }
    // Visibility is set either way, so calling with an unchanged value only reasserts it.
    m_Plot->legend->setVisible(show);
    Changed();
}

// ---- Annotations: texts, icons, markers ---------------------------------------

int CIOCompPlot::AddTextAnnotation()
{
    // There is no widget check here; SetCaption and SetInfoText check before calling.
    auto* text = new QCPItemText(m_Plot);
    text->setClipToAxisRect(true);
    text->position->setType(QCPItemPosition::ptAxisRectRatio);
    // Ratio coordinates 0,0 are the top-left corner of the data area.
    text->position->setCoords(0.0, 0.0);
    text->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->setTextAlignment(Qt::AlignLeft);
    // Above the curves: a trace must not cut through "100nM".
    if (!m_Plot->layer(QStringLiteral("texts")))
        m_Plot->addLayer(QStringLiteral("texts"), m_Plot->layer(QStringLiteral("main")),
                         QCustomPlot::limAbove);
    text->setLayer(QStringLiteral("texts"));
    // Texts are never movable, and the new annotation's number is its position in the list.
    m_Annotations.push_back({text, AnnotationText, false});
    return GetAnnotationCount() - 1;
}

// The caption sits in the top-left corner of the data area, right of the status
// icons when there are any; the info text one line below it. Both have a backing
// in the data area's colour, so that they stay readable where a trace runs
// through the corner.
void CIOCompPlot::PlaceCornerTexts()
{
    if (!m_Corner) {
        // The invisible tracer is only an anchor at the data area's corner, from which the texts
        // are offset in pixels.
        m_Corner = new QCPItemTracer(m_Plot);
        m_Corner->setStyle(QCPItemTracer::tsNone);
        m_Corner->setVisible(false);
        m_Corner->position->setType(QCPItemPosition::ptAxisRectRatio);
        m_Corner->position->setCoords(0.0, 0.0);
    }
    // With icons the texts start 4 plus 22 = 26 pixels in; without icons, 4 pixels.
    const int left = kCornerPadding + (m_IconExcluded >= 0 ? kIconSize : 0);
    const int line = QFontMetrics(m_Plot->font()).height();
    QColor backing = m_Plot->axisRect()->backgroundBrush().color();
    // When the data area has no brush, the backing falls back to the plot background.
    if (m_Plot->axisRect()->backgroundBrush().style() == Qt::NoBrush)
        backing = m_Background;
    // An alpha of 220 out of 255 lets a trace show faintly through the backing.
    backing.setAlpha(220);
    // The info text sits one font line plus 2 pixels below the caption: with a 16-pixel font, at
    // 22.
    const std::pair<int, int> texts[] = {{m_Caption, kCornerPadding}, {m_Info, kCornerPadding + line + 2}};
    for (const auto& [annotation, top] : texts) {
        if (annotation < 0)
            continue;
        auto* text = static_cast<QCPItemText*>(m_Annotations[annotation].Item);
        text->position->setParentAnchor(m_Corner->position);
        text->position->setType(QCPItemPosition::ptAbsolute);
        text->position->setCoords(left, top);
        text->setPadding(QMargins(2, 0, 2, 0));
        text->setBrush(backing);
    }
}

void CIOCompPlot::SetCaption(const std::string& text)
{
    if (!m_Plot)
        return;
    // The caption is created on first use, in bold, and placed once.
    if (m_Caption < 0) {
        m_Caption = AddTextAnnotation();
        QFont font = m_Plot->font();
        font.setBold(true);
        static_cast<QCPItemText*>(m_Annotations[m_Caption].Item)->setFont(font);
        PlaceCornerTexts();
    }
    static_cast<QCPItemText*>(m_Annotations[m_Caption].Item)->setText(ToQString(text));
    Changed();
}

std::string CIOCompPlot::GetCaption() const
{
    if (m_Caption < 0)
        return std::string();
    return FromQString(static_cast<QCPItemText*>(m_Annotations[m_Caption].Item)->text());
}

void CIOCompPlot::SetInfoText(const std::string& text)
{
    if (!m_Plot)
        return;
    if (m_Info < 0) {
        m_Info = AddTextAnnotation();
        PlaceCornerTexts();
    }
    static_cast<QCPItemText*>(m_Annotations[m_Info].Item)->setText(ToQString(text));
    Changed();
}

std::string CIOCompPlot::GetInfoText() const
{
    if (m_Info < 0)
        return std::string();
    return FromQString(static_cast<QCPItemText*>(m_Annotations[m_Info].Item)->text());
}

void CIOCompPlot::CreateStatusIcons(bool create)
{
    // A false argument, a missing widget or icons that already exist all leave things unchanged,
    // so the icons are made only once per widget.
    if (!create || !m_Plot || m_IconExcluded >= 0)
        return;
    // The two pixmaps are drawn once and reused until Create clears them.
    if (m_Images.empty()) {
        m_Images.push_back(MakeStatusIcon(false));
        m_Images.push_back(MakeStatusIcon(true));
    }
    // Both icons sit at the same corner: the first becomes the excluded icon, the second the
    // included one, and only one is shown at a time.
    for (int i = 0; i < 2; ++i) {
        auto* icon = new QCPItemPixmap(m_Plot);
        icon->setClipToAxisRect(true);
        icon->topLeft->setType(QCPItemPosition::ptAxisRectRatio);
        icon->topLeft->setCoords(0.0, 0.0);
        icon->setScaled(false);
        icon->setPixmap(m_Images[i]);
        m_Annotations.push_back({icon, AnnotationImage, false});
        (i == 0 ? m_IconExcluded : m_IconIncluded) = GetAnnotationCount() - 1;
    }
    // Until the view tells otherwise, a recording counts as included.
    SetAnnotationVisible(m_IconExcluded, false);
    PlaceCornerTexts();
    Changed();
}

bool CIOCompPlot::IsStatusIcon(int annotation) const
{
    // The lower bound keeps -1 from matching icons that were never created.
    return annotation >= 0 && (annotation == m_IconExcluded || annotation == m_IconIncluded);
}

void CIOCompPlot::SetAnnotationVisible(int annotation, bool visible)
{
    // Out-of-range numbers, including -1 for a missing icon, are ignored.
    if (annotation >= 0 && annotation < GetAnnotationCount())
        m_Annotations[annotation].Item->setVisible(visible);
}

bool CIOCompPlot::IsAnnotationVisible(int annotation) const
{
    return annotation >= 0 && annotation < GetAnnotationCount() && m_Annotations[annotation].Item->visible();
}

bool CIOCompPlot::IsAnnotationMovable(int annotation) const
{
    return annotation >= 0 && annotation < GetAnnotationCount() && m_Annotations[annotation].Movable;
}

void CIOCompPlot::ShowSelection(bool included)
{
    SetAnnotationVisible(m_IconIncluded, included);
    SetAnnotationVisible(m_IconExcluded, !included);
    // Markers of an excluded recording cannot be dragged.
    for (int marker : m_MarkerLines)
        m_Annotations[marker].Movable = included;
    Changed();
}

int CIOCompPlot::AddMarker(int channel)
{
    // The marker takes its colour from the channel, so the channel must exist.
    if (!m_Plot || !IsChannel(channel))
        return -1;
    const QColor color = GetChannelColor(channel);
    auto* line = new QCPItemStraightLine(m_Plot);
    line->setClipToAxisRect(true);
    // x is in data coordinates and y is a ratio of the data area, so the line spans the whole
    // height at one x.
    for (QCPItemPosition* point : {line->point1, line->point2}) {
        point->setTypeX(QCPItemPosition::ptPlotCoords);
        point->setTypeY(QCPItemPosition::ptAxisRectRatio);
    }
    line->point1->setCoords(0.0, 0.0);
    line->point2->setCoords(0.0, 1.0);
    line->setPen(QPen(color, 1.0, Qt::DashLine));
    // The line's annotation number is the marker's handle, returned to the caller and used in the
    // signals.
    m_Annotations.push_back({line, AnnotationLine, true});
    const int lineIndex = GetAnnotationCount() - 1;

    auto* label = new QCPItemText(m_Plot);
    label->setClipToAxisRect(true);
    label->position->setTypeX(QCPItemPosition::ptPlotCoords);
    label->position->setTypeY(QCPItemPosition::ptAxisRectRatio);
    label->position->setCoords(0.0, 0.0);
    label->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setPadding(QMargins(3, kCornerPadding, 3, 1));
    // A light backing keeps the value readable where it crosses the trace.
    label->setBrush(QColor(255, 255, 255, 210));
    label->setColor(color);
    // Each further marker's label hangs below the one before: two markers a
    // few samples apart must not print one value over the other.
    if (!m_MarkerLabels.empty()) {
        auto* above = static_cast<QCPItemText*>(m_Annotations[m_MarkerLabels.back()].Item);
        // From the second marker on, the label's y is a pixel offset from the bottom of the
        // previous label. The offset 0 places it directly underneath.
        label->position->setTypeY(QCPItemPosition::ptAbsolute);
        label->position->setParentAnchorY(above->bottom);
    }
    m_Annotations.push_back({label, AnnotationText, false});

    m_MarkerLines.push_back(lineIndex);
    // The label is always the annotation right after its line.
    m_MarkerLabels.push_back(lineIndex + 1);
    m_MarkerChannels.push_back(channel);
    Changed();
    return lineIndex;
}

int CIOCompPlot::MarkerIndex(int marker) const
{
    // This gives the marker's position in the parallel lists of lines, labels and channels, or -1
    // for a number that is no marker.
    auto it = std::find(m_MarkerLines.begin(), m_MarkerLines.end(), marker);
    return it == m_MarkerLines.end() ? -1 : static_cast<int>(it - m_MarkerLines.begin());
}

void CIOCompPlot::SetMarker(int marker, double x, const std::string& label)
{
    const int i = MarkerIndex(marker);
    if (i < 0)
        return;
    auto* line = static_cast<QCPItemStraightLine*>(m_Annotations[m_MarkerLines[i]].Item);
    line->point1->setCoords(x, 0.0);
    line->point2->setCoords(x, 1.0);
    auto* text = static_cast<QCPItemText*>(m_Annotations[m_MarkerLabels[i]].Item);
    // Only x changes; y keeps its top-of-area ratio or its 0 offset below the previous label.
    text->position->setCoords(x, 0.0);
    text->setText(ToQString(label));
    Changed();
}

double CIOCompPlot::GetMarkerX(int marker) const
{
    const int i = MarkerIndex(marker);
    if (i < 0)
        return 0.0;
    return static_cast<QCPItemStraightLine*>(m_Annotations[m_MarkerLines[i]].Item)->point1->coords().x();
}

QRect CIOCompPlot::GetMarkerLabelRect(int marker) const
{
    const int i = MarkerIndex(marker);
    if (i < 0)
        return QRect();
    const auto* text = static_cast<QCPItemText*>(m_Annotations[m_MarkerLabels[i]].Item);
    // This is in widget pixels as of the last layout.
    return QRectF(text->topLeft->pixelPosition(), text->bottomRight->pixelPosition()).toAlignedRect();
}

std::string CIOCompPlot::GetMarkerLabel(int marker) const
{
    const int i = MarkerIndex(marker);
    if (i < 0)
        return std::string();
    return FromQString(static_cast<QCPItemText*>(m_Annotations[m_MarkerLabels[i]].Item)->text());
}

void CIOCompPlot::SetMarkerColor(int marker, const QColor& color)
{
    const int i = MarkerIndex(marker);
    if (i < 0)
        return;
    auto* line = static_cast<QCPItemStraightLine*>(m_Annotations[m_MarkerLines[i]].Item);
    QPen pen = line->pen();
    pen.setColor(color);
    line->setPen(pen);
    static_cast<QCPItemText*>(m_Annotations[m_MarkerLabels[i]].Item)->setColor(color);
    Changed();
}

QColor CIOCompPlot::GetMarkerColor(int marker) const
{
    const int i = MarkerIndex(marker);
    if (i < 0)
        return QColor();
    return static_cast<const QCPItemStraightLine*>(m_Annotations[m_MarkerLines[i]].Item)->pen().color();
}

// ---- Repainting ---------------------------------------------------------------

void CIOCompPlot::BeginBatch()
{
    ++m_Batch;
}

void CIOCompPlot::EndBatch()
{
    // Batches nest; only the outermost EndBatch repaints, and only if something changed meanwhile.
    // An unmatched EndBatch is ignored.
    if (m_Batch > 0 && --m_Batch == 0 && m_Dirty)
        Changed();
}

void CIOCompPlot::SuspendRepaint()
{
    ++m_Suspended;
}

void CIOCompPlot::ResumeRepaint()
{
    if (m_Suspended > 0 && --m_Suspended == 0) {
        // Marked dirty outright, so resuming always repaints even if no change came in while
        // suspended.
        m_Dirty = true;
        Changed();
    }
}

// Every change asks for a repaint; batches and suspensions defer it, and
// repaints come at most every 40 ms so that a stream of points cannot keep the
// GUI thread busy drawing.
void CIOCompPlot::Changed()
{
    m_Dirty = true;
    // An active timer already has a repaint pending, which will pick up this change.
    if (!m_Plot || m_Batch > 0 || m_Suspended > 0 || m_ReplotTimer.isActive())
        return;
    // With no repaint yet, the plot counts as due at once.
    const qint64 elapsed = m_SinceReplot.isValid() ? m_SinceReplot.elapsed() : kRepaintIntervalMs;
    if (elapsed >= kRepaintIntervalMs)
        ReplotNow();
    else
        m_ReplotTimer.start(static_cast<int>(kRepaintIntervalMs - elapsed));
}

void CIOCompPlot::ReplotNow()
{
    if (!m_Plot || !m_Dirty)
        return;
    // m_Dirty stays set, so EndBatch or ResumeRepaint repaints later.
    if (m_Batch > 0 || m_Suspended > 0)
        return;
    // A plot not laid out yet has no paint buffer; it is drawn when it gets its size.
    if (m_Plot->width() <= 0 || m_Plot->height() <= 0)
        return;
    m_Dirty = false;
    m_SinceReplot.restart();
    // A queued replot is carried out by the widget from the event loop rather than inside this
    // call.
    m_Plot->replot(QCustomPlot::rpQueuedReplot);
}

// ---- Interaction --------------------------------------------------------------

void CIOCompPlot::SetInteraction(bool on)
{
    if (m_Interaction != on) {
        m_Interaction = on;
        ApplyInteraction();
    }
}

void CIOCompPlot::ApplyInteraction()
{
    if (!m_Plot)
        return;
    // Interaction means dragging pans and the wheel zooms.
    m_Plot->setInteractions(m_Interaction ? QCP::Interactions(QCP::iRangeDrag | QCP::iRangeZoom)
                                          : QCP::Interactions());
    // Switching off ends any marker drag in progress.
    if (!m_Interaction && m_DragMarker >= 0)
        m_DragMarker = -1;
}

void CIOCompPlot::ZoomToFit()
{
    if (!m_Plot)
        return;
    bool any = false;
    // Without any points there is no range to fit, and the axes stay as they are.
    for (const Channel& c : m_Channels)
        any = any || !c.Graph->data()->isEmpty();
    if (!any)
        return;
    // Only visible graphs count towards the new ranges.
    m_Plot->rescaleAxes(true);
    Changed();
}

void CIOCompPlot::ZoomBox()
{
    // The next drag draws a zoom box; the handlers set up in Create disarm it afterwards.
    if (m_Plot)
        m_Plot->setSelectionRectMode(QCP::srmZoom);
}

bool CIOCompPlot::IsZoomBoxArmed() const
{
    return m_Plot && m_Plot->selectionRectMode() == QCP::srmZoom;
}

QPoint CIOCompPlot::ToPixel(double x, double y) const
{
    if (!m_Plot)
        return {};
    // A full immediate replot first, so the axes' pixel positions fit the widget's current size.
    m_Plot->replot(QCustomPlot::rpImmediateRefresh); // the layout of the current size
    return QPoint(static_cast<int>(std::lround(m_Plot->xAxis->coordToPixel(x))),
                  static_cast<int>(std::lround(m_Plot->yAxis->coordToPixel(y))));
}

int CIOCompPlot::HitAnnotation(const QPoint& pos) const
{
    // There is no widget check; it is only reached from mouse signals of an existing widget.
    const double tolerance = m_Plot->selectionTolerance();
    // The annotation added last lies on top. Texts are not hit: a click on the
    // caption is a click on the plot.
    for (int i = GetAnnotationCount() - 1; i >= 0; --i) {
        const Annotation& a = m_Annotations[i];
        if (!a.Item->visible() || a.Kind == AnnotationText)
            continue;
        if (a.Kind == AnnotationImage) {
            auto* image = static_cast<QCPItemPixmap*>(a.Item);
            const QPointF topLeft = image->topLeft->pixelPosition();
            // Images are hit by their pixmap rectangle, not by the library's hit test.
            if (QRectF(topLeft, QSizeF(image->pixmap().size())).contains(pos))
                return i;
            continue;
        }
        const double distance = a.Item->selectTest(pos, false);
        // A negative distance means the item was not hit at all.
        if (distance >= 0 && distance < tolerance)
            return i;
    }
    return -1;
}

void CIOCompPlot::OnMousePress(QMouseEvent* event)
{
    // Only a left press can start a click or drag, but the annotation under the cursor is recorded
    // for any button.
    m_Pressed = event->button() == Qt::LeftButton;
    m_PressPos = event->pos();
    m_PressAnnotation = HitAnnotation(event->pos());
    m_DragMarker = -1;
    // A marker drag needs interaction on, no armed zoom box, and a movable line under the cursor.
    if (m_Pressed && m_Interaction && !IsZoomBoxArmed() && m_PressAnnotation >= 0 &&
        m_Annotations[m_PressAnnotation].Kind == AnnotationLine && m_Annotations[m_PressAnnotation].Movable) {
        m_DragMarker = m_PressAnnotation;
        // The marker moves, not the axes.
        m_Plot->setInteraction(QCP::iRangeDrag, false);
    }
}

void CIOCompPlot::OnMouseMove(QMouseEvent* event)
{
    // Only a left-button drag that started on a marker moves anything here.
    if (m_DragMarker < 0 || !(event->buttons() & Qt::LeftButton))
        return;
    // The pixel x becomes a data x, so the line stays on the point under the cursor.
    const double x = m_Plot->xAxis->pixelToCoord(event->pos().x());
    auto* line = static_cast<QCPItemStraightLine*>(m_Annotations[m_DragMarker].Item);
    line->point1->setCoords(x, 0.0);
    line->point2->setCoords(x, 1.0);
    // The label goes along; the view sets its text when it learns the new place.
    const int i = MarkerIndex(m_DragMarker);
    if (i >= 0)
        static_cast<QCPItemText*>(m_Annotations[m_MarkerLabels[i]].Item)->position->setCoords(x, 0.0);
    Changed();
    // This is emitted on every move; the final place comes with MarkerReleased.
    emit MarkerDragged(m_ChildId, m_DragMarker);
}

void CIOCompPlot::OnMouseRelease(QMouseEvent* event)
{
    if (!m_Pressed || event->button() != Qt::LeftButton)
        return;
    m_Pressed = false;
    // More than 3 pixels of combined horizontal and vertical travel counts as a move: an offset of
    // (2, 2) is 4, a move.
    const bool moved = (event->pos() - m_PressPos).manhattanLength() > 3;
    const int id = m_ChildId;
    if (m_DragMarker >= 0) {
        const int marker = m_DragMarker;
        m_DragMarker = -1;
        // This gives back the range drag that the press switched off.
        ApplyInteraction();
        if (moved) {
            emit MarkerReleased(id, marker);
            return;
        }
    }
    // A pan or zoom drag, or a marker drag without release signal, ends here without any click
    // signal.
    if (moved)
        return;
    // A press on a marker that did not move falls through to here and counts as a click on that
    // annotation.
    if (m_PressAnnotation >= 0)
        emit AnnotationClicked(id, m_PressAnnotation);
    else
        emit PlotClicked(id);
}

// ---- Pictures -----------------------------------------------------------------

QSize CIOCompPlot::PictureSize() const
{
    // The widget's size even while it was never shown (its viewport would still
    // be the library's default then).
    return m_Plot ? m_Plot->size() : QSize();
}

QImage CIOCompPlot::Render() const
{
    const QSize size = PictureSize();
    if (size.isEmpty())
        return QImage();
    // With no size or no widget the result is a null image, which the copy and save calls check
    // for.
    QImage image(size, QImage::Format_RGB32);
    image.fill(m_Background);
    QCPPainter painter(&image);
    // The plot is drawn at its widget size, not at the screen's pixel ratio.
    m_Plot->toPainter(&painter, size.width(), size.height());
    painter.end();
    return image;
}

// Recorded as drawing commands and replayed scaled into the target: vectors,
// and text stays text (searchable, copyable) on a PDF or a printer page.
void CIOCompPlot::RenderTo(QPainter& painter, const QRectF& target) const
{
    const QSize size = PictureSize();
    // A missing device is checked because its resolution is needed below.
    if (size.isEmpty() || target.isEmpty() || !painter.device())
        return;
    QPicture picture;
    {
        QCPPainter recorder(&picture);
        recorder.fillRect(QRect(QPoint(0, 0), size), m_Background);
        m_Plot->toPainter(&recorder, size.width(), size.height());
    }
    // A picture plays back scaled from its own resolution to the device's;
    // the plot's layout is to fill the target whatever the device.
    const double dpiX = static_cast<double>(picture.logicalDpiX()) / painter.device()->logicalDpiX();
    // drawPicture rescales from the picture's resolution to the device's, and this factor cancels
    // that. With a picture reporting 96 dpi and a 300 dpi printer, 96/300 = 0.32; a 400-pixel plot
    // into an 800-unit target gives 2 × 0.32 = 0.64.
    const double dpiY = static_cast<double>(picture.logicalDpiY()) / painter.device()->logicalDpiY();
    // save and restore keep the caller's clip and transform unchanged after the picture is drawn.
    painter.save();
    painter.setClipRect(target, Qt::IntersectClip);
    painter.translate(target.topLeft());
    painter.scale(target.width() / size.width() * dpiX, target.height() / size.height() * dpiY);
    painter.drawPicture(0, 0, picture);
    painter.restore();
}

void CIOCompPlot::CopyToClipboard()
{
    const QImage image = Render();
    // An empty plot leaves the clipboard as it was.
    if (!image.isNull())
        QApplication::clipboard()->setImage(image);
}

bool CIOCompPlot::SaveRaster(const std::string& path, const char* format, int quality)
{
    const QImage image = Render();
    if (image.isNull())
        return false;
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // save leaves an existing file untouched.
    QSaveFile file(ToQPath(path));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QImageWriter writer(&file, format);
    // A quality of -1 keeps the writer's default, and 100 is the highest JPEG quality.
    writer.setQuality(quality);
    if (!writer.write(image)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool CIOCompPlot::SaveAsBitmap(const std::string& path)
{
    return SaveRaster(path, "bmp", -1);
}

bool CIOCompPlot::SaveAsJpeg(const std::string& path)
{
    return SaveRaster(path, "jpg", 100);
}

bool CIOCompPlot::SaveAsPng(const std::string& path)
{
    return SaveRaster(path, "png", -1);
}

bool CIOCompPlot::SaveAsMetafile(const std::string& path)
{
    const QSize size = PictureSize();
    if (size.isEmpty())
        return false;
    QSaveFile file(ToQPath(path));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    {
        // The generator writes to the file as it draws, so the generator is closed at the end of
        // this block before the file's error state is read.
        QSvgGenerator svg;
        svg.setOutputDevice(&file);
        svg.setSize(size);
        svg.setViewBox(QRect(QPoint(0, 0), size));
        svg.setResolution(96); // one user unit is one CSS pixel: opens at the plot's size
        svg.setTitle(ToQString(GetCaption()));
        // Drawing goes through RenderSvg because this output needs the margins repainted.
        RenderSvg(svg, size);
    }
    if (file.error() != QFileDevice::NoError) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// The SVG generator ignores clipping, so data outside a zoomed range would draw
// over the axes. Draw the plot, cover everything outside the data area with the
// background again, then draw the axes and the legend once more on top.
void CIOCompPlot::RenderSvg(QPaintDevice& device, const QSize& size) const
{
    QCPPainter painter(&device);
    painter.fillRect(QRect(QPoint(0, 0), size), m_Background);
    m_Plot->toPainter(&painter, size.width(), size.height());
    const QRect data = m_Plot->axisRect()->rect();
    const QRect all(QPoint(0, 0), size);
    // QRect's bottom and right are the last pixel inside, hence the +1. For a 400 × 300 plot with
    // a data area from (50, 10) to (349, 249), the bands are 10 high at the top, 50 at the bottom,
    // and 50 wide on each side.
    const QRect margins[] = {
        QRect(all.left(), all.top(), all.width(), data.top() - all.top()),
        QRect(all.left(), data.bottom() + 1, all.width(), all.bottom() - data.bottom()),
        QRect(all.left(), data.top(), data.left() - all.left(), data.height()),
        QRect(data.right() + 1, data.top(), all.right() - data.right(), data.height()),
    };
    for (const QRect& margin : margins)
        if (margin.isValid())
            painter.fillRect(margin, m_Background);

    // Second pass: only the axes and the legend. The layout that holds the axes
    // lies on the main layer with the data, so the data's plottables and
    // annotations are hidden one by one.
    QList<QCPLayerable*> hidden;
    for (int i = 0; i < m_Plot->plottableCount(); ++i)
        hidden.append(m_Plot->plottable(i));
    for (int i = 0; i < m_Plot->itemCount(); ++i)
        hidden.append(m_Plot->item(i));
    for (const QString& name : {QStringLiteral("grid"), QStringLiteral("overlay")})
        if (QCPLayer* layer = m_Plot->layer(name))
            for (QCPLayerable* child : layer->children())
                hidden.append(child);
    QList<QCPLayerable*> restore;
    // Only layerables that were visible are hidden and later restored, so ones already hidden stay
    // hidden.
    for (QCPLayerable* layerable : hidden)
        if (layerable->visible()) {
            layerable->setVisible(false);
            restore.append(layerable);
        }
    QCPAxisRect* axisRect = m_Plot->axisRect();
    const QBrush dataArea = axisRect->backgroundBrush();
    // Clearing both backgrounds keeps the second pass from painting over the data drawn in the
    // first; both are restored right after.
    axisRect->setBackground(QBrush(Qt::NoBrush));
    m_Plot->setBackground(QBrush(Qt::NoBrush));
    m_Plot->toPainter(&painter, size.width(), size.height());
    m_Plot->setBackground(QBrush(m_Background));
    axisRect->setBackground(dataArea);
    // The widget is changed temporarily and put back, so the on-screen plot is unaffected.
    for (QCPLayerable* layerable : restore)
        layerable->setVisible(true);
    painter.end();
}
