#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include <QColor>
#include <QWidget>

#include "CPropCursorMoved.h"
#include "CPvObserver.h"
#include "PvGlobal.h"

class CEvtNewAverage;
class CIOCompPlot;
class CPropUI;
class CPropAnalyzer;
class CPropAnalyzerControl;
class CPvSubject;
class CUserInterface;
class QAction;
class QComboBox;
class QLabel;
class QScrollBar;
class QToolBar;

// Base of every plot view: owns its plots (plot i has the child id 1000 + i),
// lays them out above a row of optional controls (two selection lists, a scroll
// group, the plot toolbar), turns the plots' mouse events into virtual
// operations, and carries the commands common to all plots: zoom to fit, zoom
// box, reset axes, ASCII export, picture and clipboard.
//
// Lives on the GUI thread; the program's event sink delivers the controller's
// events there.
class CViewIOC : public QWidget, public CPvObserver
{
    Q_OBJECT

public:
    // Child ids of the plots and of the control row.
    static constexpr int kFirstPlotId = 1000;
    static constexpr int kLastEventPlotId = 1020; // plots above raise no events
    static constexpr int kSelectionOneId = 1;
    static constexpr int kSelectionTwoId = 2;
    static constexpr int kScrollGroupId = 100;

    // The commands.
    static constexpr int kZoomToFit = 32892;
    static constexpr int kZoomBox = 32893;
    static constexpr int kResetAxes = 32894;
    static constexpr int kExportAscii = 32895;
    static constexpr int kCapturePicture = 32896;
    static constexpr int kCopyToClipboard = 32897;

    enum enScrollCode {
        ScrollLineLeft,
        ScrollLineRight,
        ScrollPageLeft,
        ScrollPageRight,
        ScrollThumbTrack,    // the thumb is being dragged
        ScrollThumbPosition, // the thumb was released
        ScrollOther,
    };

    CViewIOC(CPvSubject* subject, CUserInterface& ui, QWidget* parent = nullptr);
    ~CViewIOC() override;

    // Builds the view once: margins, background, then the derived view's
    // controls (BuildView), then the layout.
    void InitialUpdate();
    bool IsInitialized() const { return m_Initialized; }

    // The common handling: while an analysis step runs the plots take no mouse
    // interaction. Derived views call this first, then handle their events.
    void OnNotify(const CNotifyEvent& event) override;

    // Virtual operations of the derived views.
    virtual void OnPlotActivated(int childId);
    virtual void OnSelectionOne() {}
    virtual void OnSelectionTwo() {}
    virtual void OnScroll(int code, int position, QScrollBar* scrollBar)
    {
        (void)code, (void)position, (void)scrollBar;
    }
    virtual void OnMarkerReleased(int childId, int annotation) { (void)childId, (void)annotation; }
    virtual void OnMarkerDragged(int childId, int annotation) { (void)childId, (void)annotation; }
    virtual void ResetAxes() {}
    virtual void ExportAscii();
    virtual void RefreshSelection() {}
    virtual void OnStatusIconClicked(int plotIndex) { (void)plotIndex; }

    // Runs one of the commands on the maximised plot; nothing when no plot is
    // maximised or the index names no plot.
    void RunCommand(int command);

    // Plots.
    int AddPlot(bool visible);
    int GetPlotCount() const { return static_cast<int>(m_Plots.size()); }
    CIOCompPlot* GetPlot(int index) const;
    void SetMainChannel(int plot, int channel);
    int GetMainChannel(int plot) const;
    void SetXRangeAll(double minimum, double span);
    void SetYRangeAll(double minimum, double span);
    // Clears the data of every plot and empties its info text.
    void ClearAll();
    void DestroyAllPlots();
    void SetMaximised(int index) { m_Maximised = index; }
    int GetMaximised() const { return m_Maximised; }
    void Layout();

    // The control row; each group takes the next slot from the left.
    void CreateSelectionOne(const std::vector<std::string>& texts, const std::string& current);
    void CreateSelectionTwo(const std::vector<std::string>& texts, const std::string& current);
    void CreateScrollGroup();
    void CreateToolbar(bool visible);
    QComboBox* GetSelectionOne() const { return m_SelectionOne; }
    QComboBox* GetSelectionTwo() const { return m_SelectionTwo; }
    QScrollBar* GetScrollBar() const { return m_ScrollBar; }
    QLabel* GetScrollLabel(int which) const; // 0 minimum, 1 position, 2 maximum
    QToolBar* GetToolbar() const { return m_Toolbar; }
    // Fills a selection list and selects the entry equal to `current`.
    static void FillSelection(QComboBox* list, const std::vector<std::string>& texts,
                              const std::string& current);
    // The selected text of a list, "" when none.
    static std::string GetSelectedText(const QComboBox* list);

    // The ASCII table of a plot's main channel, as the export writes it; a view
    // with a table of its own overrides it.
    virtual std::string FormatAscii(int plot) const;
    // The text shown when a picture is asked for in a format not offered.
    static const char* const kFormatMessage;

protected:
    // The derived view builds its controls and, if it has only one, its plot.
    virtual void BuildView() {}
    void resizeEvent(QResizeEvent* event) override;

    // The controller's working state, or null.
    const CPropAnalyzerControl* GetAnalyzerControl() const;
    // The controller's record of type T, or null.
    template <class T> const T* FindProperty() const
    {
        return dynamic_cast<const T*>(FindProperty(typeid(T)));
    }
    // The first lines of every ASCII export: compound, date and task.
    std::string FormatExportHeader() const;
    // printf's "%.<decimals>f" with a decimal point whatever the C library's
    // locale says: other programs read the exports.
    static std::string FixedText(double value, int decimals);
    // A cell of an ASCII export: the text padded to the column's width, a
    // number as printf's "%-20.<decimals>f".
    static void AppendPadded(std::string& out, const std::string& text, size_t width = 20);
    static void AppendFixed(std::string& out, double value, int decimals = 6);
    // An average's samples into a plot's channel, at their times from the Na
    // peak, times the scales of the view's settings.
    static void AddAveragePoints(CIOCompPlot& plot, int channel, const CEvtNewAverage& average, double xScale,
                                 double yScale);
    // A plot's background, grid, data area and axes in the colours of its settings.
    static void ApplyPlotColors(CIOCompPlot& plot, const CPropUI& settings);
    // Hands a released marker to the controller, for the task and well shown.
    void SendCursorMoved(CPropCursorMoved cursor);
    // Each plot's status icon from the analyzer record: a recording counts as
    // included while it is analysed and its response (when given) is not
    // deselected.
    void ShowSelectionOf(std::optional<enResponseType> type);
    // The status icon of a recording's average: takes the recording out of
    // the responses or, when it is out (response deselected), brings it back;
    // the first recording's icon acts on every recording of the well. Nothing
    // for a recording that is not analysed. apply(analyzer, task, well,
    // recording, out) takes one recording out (out true) or brings it back.
    using CSelectionChange = std::function<void(CPropAnalyzer&, enTask, int, int, bool)>;
    void ToggleRecording(int plotIndex, int recordings, enResponseType response,
                         const CSelectionChange& apply);
    CUserInterface& GetUI() const { return m_UI; }

private:
    const CPvProperty* FindProperty(const std::type_info& type) const;
    void OnPlotClicked(int childId);
    void OnAnnotationClicked(int childId, int annotation);
    void CapturePicture(CIOCompPlot& plot);
    void WriteAscii(int index);
    void CreateSelection(QComboBox*& list, int id, int& slot, const std::vector<std::string>& texts,
                         const std::string& current);
    int TakeSlot(int width);
    void PlaceControls();

    CUserInterface& m_UI;
    std::vector<std::unique_ptr<CIOCompPlot>> m_Plots;
    std::vector<int> m_MainChannels;
    int m_Maximised = -1;
    bool m_Initialized = false;
    int m_MarginTop = 0;
    int m_MarginLeft = 0;
    int m_MarginBottom = 0;
    int m_MarginRight = 0;
    QColor m_Background;

    int m_NextX = 0;
    int m_SlotSelectionOne = -1;
    int m_SlotSelectionTwo = -1;
    int m_SlotScroll = -1;
    int m_SlotToolbar = -1;
    QComboBox* m_SelectionOne = nullptr;
    QComboBox* m_SelectionTwo = nullptr;
    QScrollBar* m_ScrollBar = nullptr;
    QLabel* m_ScrollLabels[3] = {nullptr, nullptr, nullptr};
    QToolBar* m_Toolbar = nullptr;
};
