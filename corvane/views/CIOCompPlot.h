#pragma once

#include <string>
#include <vector>

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QTimer>

class QCustomPlot;
class QCPGraph;
class QCPErrorBars;
class QCPAbstractItem;
class QCPItemTracer;
class QMouseEvent;
class QPainter;
class QRectF;
class QWidget;

// One plot of a view: named channels (an optional partner channel draws the
// error bars of its channel), value markers the user can drag, two status icons
// that show whether a recording is included, a caption and an info text in the
// top-left corner, axis ranges and titles, and the picture commands. The only
// code of the program that knows the plotting library.
//
// Channels, annotations and markers are addressed by index. A marker is the
// index of its line annotation. Unknown indices change nothing. Texts are
// Windows-1252. Use on the GUI thread only.
//
// Repainting is capped at 25 per second; a batch or a suspended repaint defers
// it to its end.
class CIOCompPlot : public QObject
{
    Q_OBJECT

public:
    enum enAnnotationKind { AnnotationText, AnnotationLine, AnnotationImage };

    // Size a new plot has before its view lays it out.
    static constexpr int kInitialSize = 500;

    CIOCompPlot();
    ~CIOCompPlot() override;
    CIOCompPlot(const CIOCompPlot&) = delete;
    CIOCompPlot& operator=(const CIOCompPlot&) = delete;

    void Create(QWidget* parent, int childId, bool visible);
    int GetChildId() const { return m_ChildId; }
    bool WasCreatedVisible() const { return m_CreatedVisible; }
    QWidget* GetWidget() const;
    void Show(bool visible);
    void Move(int x, int y, int width, int height);

    // Channels. AddChannel returns the channel index; with error bars a partner
    // channel is added right after it.
    int AddChannel(const std::string& name, bool showMarkers, bool showLine, bool withErrorBars);
    int GetChannelCount() const { return static_cast<int>(m_Channels.size()); }
    std::string GetChannelName(int channel) const;
    // The partner channel of a channel, or -1.
    int GetPartner(int channel) const;
    void SetChannelColor(int channel, const QColor& color);
    void SetChannelLineWidth(int channel, double width);
    // The channel keeps only its last `points` points; 0 keeps all.
    void SetChannelCapacity(int channel, int points);
    void AddPoint(int channel, double x, double y);
    // (x, y) on the channel and, on its partner, an error bar from y + e down to y - e.
    void AddPointWithError(int channel, double x, double y, double e);
    int GetPointCount(int channel) const;
    double GetX(int channel, int i) const; // 0 outside the points
    double GetY(int channel, int i) const; // 0 outside the points
    // The upper end of error bar i of a partner channel; 0 outside.
    double GetErrorUpper(int channel, int i) const;
    // The smallest and largest y of the channel's points; false when it has none.
    bool GetDataYRange(int channel, double& minimum, double& maximum) const;
    QColor GetChannelColor(int channel) const;
    void RemoveAllChannels();
    // Clears the points of one channel (and of its partner); the rest stays.
    void ClearChannel(int channel);
    // Clears the data of every channel and moves every marker to x = 0 with an
    // empty label; channels, markers, icons and texts stay.
    void Clear();

    // Axes, in displayed units.
    void SetXRange(double minimum, double span);
    void SetYRange(double minimum, double span);
    double GetXMin() const;
    double GetXSpan() const;
    double GetYMin() const;
    double GetYSpan() const;
    void SetXTitle(const std::string& title);
    std::string GetXTitle() const { return m_XTitle; }
    void SetYTitle(const std::string& title);
    std::string GetYTitle() const { return m_YTitle; }
    // Labels and title of the axis.
    void ShowXLabels(bool show);
    void ShowYLabels(bool show);
    bool AreXLabelsShown() const { return m_XLabels; }
    bool AreYLabelsShown() const { return m_YLabels; }
    // Logarithmic x axis with exponent labels (doses), or a linear one.
    void SetLogDoseAxis(bool logarithmic);
    bool IsLogDoseAxis() const;

    void SetBackgroundColor(const QColor& color);
    void SetDataAreaColor(const QColor& color);
    void SetGridColor(const QColor& color);
    void SetAxesColor(const QColor& color);
    void ShowLegend(bool show);

    void SetCaption(const std::string& text);
    std::string GetCaption() const; // "" while none was set
    void SetInfoText(const std::string& text);
    std::string GetInfoText() const;

    // Adds the excluded (red) and included (green) icon once; false does nothing.
    void CreateStatusIcons(bool create);
    bool IsStatusIcon(int annotation) const;
    int GetStatusIcon(bool included) const { return included ? m_IconIncluded : m_IconExcluded; }
    // Shows the matching icon and makes every marker movable (included) or fixed.
    void ShowSelection(bool included);

    // A marker of a channel: a movable vertical line and a fixed label at the
    // top of the data area, at x = 0 with an empty label. Returns the line index.
    int AddMarker(int channel);
    void SetMarker(int marker, double x, const std::string& label);
    double GetMarkerX(int marker) const; // 0 for an index that is no marker
    std::string GetMarkerLabel(int marker) const;
    // Where the marker's label is drawn, in the widget's pixels (empty for an
    // index that is no marker).
    QRect GetMarkerLabelRect(int marker) const;
    void SetMarkerColor(int marker, const QColor& color);
    QColor GetMarkerColor(int marker) const; // invalid for an index that is no marker
    int GetMarkerCount() const { return static_cast<int>(m_MarkerLines.size()); }

    int GetAnnotationCount() const { return static_cast<int>(m_Annotations.size()); }
    bool IsAnnotationVisible(int annotation) const;
    bool IsAnnotationMovable(int annotation) const;

    void BeginBatch();
    void EndBatch();
    void SuspendRepaint();
    // The plot repaints once when the last suspension ends.
    void ResumeRepaint();

    // The two-state tool: on, the user pans and zooms with the mouse and drags
    // markers; off, the plot only shows.
    void SetInteraction(bool on);
    bool GetInteraction() const { return m_Interaction; }
    void ZoomToFit();
    // The next drag with the left button draws a zoom rectangle.
    void ZoomBox();
    bool IsZoomBoxArmed() const;

    // Pictures at the plot's on-screen size. The save operations write the whole
    // file or nothing and return false when it could not be written. The
    // metafile is SVG.
    QImage Render() const;
    void CopyToClipboard();
    bool SaveAsMetafile(const std::string& path);
    bool SaveAsBitmap(const std::string& path);
    bool SaveAsJpeg(const std::string& path);
    bool SaveAsPng(const std::string& path);

    // Draws the plot as laid out at its current size, scaled into target (in
    // the painter's units): vectors on a PDF or a printer page.
    void RenderTo(QPainter& painter, const QRectF& target) const;

    // The pixel of an x or y value inside the plot widget (for placing mouse events).
    QPoint ToPixel(double x, double y) const;

signals:
    void PlotClicked(int childId);
    void AnnotationClicked(int childId, int annotation);
    void MarkerDragged(int childId, int annotation);
    void MarkerReleased(int childId, int annotation);

private:
    struct Channel
    {
        QCPGraph* Graph = nullptr;
        QCPErrorBars* Bars = nullptr; // only on a partner channel
        int Partner = -1;
        int Capacity = 0;
        std::string Name;
    };
    struct Annotation
    {
        QCPAbstractItem* Item = nullptr;
        enAnnotationKind Kind = AnnotationText;
        bool Movable = false;
    };

    bool IsChannel(int channel) const { return channel >= 0 && channel < GetChannelCount(); }
    int MarkerIndex(int marker) const;
    int AddTextAnnotation();
    void PlaceCornerTexts();
    void SetAnnotationVisible(int annotation, bool visible);
    void AppendPoint(int channel, double x, double y, double error);
    void TrimToCapacity(int channel);
    void ApplyLabels();
    void ApplyInteraction();
    void Changed();
    void ReplotNow();
    int HitAnnotation(const QPoint& pos) const;
    QSize PictureSize() const;
    bool SaveRaster(const std::string& path, const char* format, int quality);
    void RenderSvg(class QPaintDevice& device, const QSize& size) const;

    void OnMousePress(QMouseEvent* event);
    void OnMouseMove(QMouseEvent* event);
    void OnMouseRelease(QMouseEvent* event);

    QPointer<QCustomPlot> m_Plot;
    int m_ChildId = 0;
    bool m_CreatedVisible = false;
    std::vector<Channel> m_Channels;
    std::vector<Annotation> m_Annotations;
    std::vector<int> m_MarkerLines;
    std::vector<int> m_MarkerLabels;
    std::vector<int> m_MarkerChannels;
    std::vector<QPixmap> m_Images; // the loaded icon images
    int m_IconExcluded = -1;
    int m_IconIncluded = -1;
    int m_Caption = -1;
    int m_Info = -1;
    QCPItemTracer* m_Corner = nullptr; // the data area's top-left corner the texts hang from
    std::string m_XTitle;
    std::string m_YTitle;
    bool m_XLabels = true;
    bool m_YLabels = true;
    bool m_Interaction = false;
    QColor m_Background = Qt::white;

    int m_Batch = 0;
    int m_Suspended = 0;
    bool m_Dirty = false;
    QElapsedTimer m_SinceReplot;
    QTimer m_ReplotTimer;

    QPoint m_PressPos;
    int m_PressAnnotation = -1;
    int m_DragMarker = -1;
    bool m_Pressed = false;
};
