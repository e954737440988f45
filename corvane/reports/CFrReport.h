#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QRectF>

#include "CFrObject.h"
#include "CFrUserDataSet.h"

class QPainter;
class QPrinter;
class QPagedPaintDevice;
class QWidget;

// One laid-out object of a prepared page, in millimetres from the page's
// top-left corner.
struct CFrPreparedItem
{
    enum enType { Text, Chart };
    struct ChartSeries
    {
        std::string Title;
        std::string Color; // "#RRGGBB", or empty for the palette's colour of its place
        std::vector<double> X, Y, Error;
        bool WithErrors = false;
    };

    enType Type = Text;
    QRectF Rect;
    // Text
    std::string Content;
    std::string Align = "Left";
    bool Bold = false;
    double FontSize = 10.0;
    bool Frame = false;
    bool Shaded = false;
    std::string Color; // of the text, "#RRGGBB"; empty for black
    // Chart: its settings (a copy of the template object) and its data.
    std::shared_ptr<const CFrObject> ChartObject;
    std::vector<ChartSeries> Series;
};

struct CFrPreparedPage
{
    double Width = 210.0;
    double Height = 297.0;
    std::vector<CFrPreparedItem> Items;
};

// The report component: a template (a tree of CFrObject), its variables and
// the user data sets selected into it, the prepared pages and their outputs.
// Every failure throws CExcReport with a description naming the object; the
// component stands in for an outside report generator and keeps its shape:
// load, select data sets, set variables, create objects, prepare, then
// preview, print or export. Use on the GUI thread (or the only thread of a
// headless run with a QApplication on the offscreen platform).
class CFrReport
{
public:
    CFrReport();
    ~CFrReport();
    CFrReport(const CFrReport&) = delete;
    CFrReport& operator=(const CFrReport&) = delete;

    // Replaces the template (and its variables); the data sets stay.
    void LoadFromFile(const std::string& path);
    void SaveToFile(const std::string& path) const;
    CFrObject& GetRoot() { return *m_Root; }
    const CFrObject& GetRoot() const { return *m_Root; }
    void SetRoot(std::unique_ptr<CFrObject> root);

    // Data sets are not owned and must outlive the preparation.
    void SelectDataSet(const CFrUserDataSet* dataSet);
    const CFrUserDataSet* FindDataSet(const std::string& name) const;
    const std::vector<const CFrUserDataSet*>& GetDataSets() const { return m_DataSets; }

    // The report's variables are Variable objects of the template (properties
    // Category and Value): a template may bring its own. Null when absent.
    const CFrObject* GetVariable(const std::string& name) const;
    void AddVariable(const std::string& category, const std::string& name, const std::string& value);
    void SetVariable(const std::string& name, const std::string& value);
    void DeleteVariable(const std::string& name);

    // A new object under parent (the report when null), named uniquely.
    CFrObject* CreateObject(CFrObject::enKind kind, const std::string& name, CFrObject* parent);
    // Removes the object and its children from the template.
    void ReleaseObject(CFrObject* object);

    // Lays the template out with the data sets' rows: 0 on success. Throws
    // CExcReport for an unknown variable, data set or field, an object that
    // does not fit its page, or a failing data set.
    int PrepareReport();
    int GetPreparedPageCount() const { return static_cast<int>(m_Pages.size()); }
    const std::vector<CFrPreparedPage>& GetPreparedPages() const { return m_Pages; }

    // The colour of a chart's index-th series without a Color of its own, "#RRGGBB".
    static std::string DefaultSeriesColor(int index);

    // Paints a prepared page; the painter's units are device dots.
    void PaintPage(int page, QPainter& painter, double dotsPerMm) const;
    // Paints every prepared page onto a printer or PDF writer.
    void PaintAll(QPagedPaintDevice& device, QPainter& painter, double dotsPerMm) const;

    // The outputs of the prepared report.
    void ShowPreparedReport(QWidget* parent) const;
    // The system's default printer, without a dialog.
    void Print() const;
    // That printer as it is set up (a printer or a file), without a dialog.
    void Print(QPrinter& printer) const;
    // The PDF replaces an existing file only once it is complete.
    void ExportPdf(const std::string& path) const;

private:
    class CLayout;

    std::unique_ptr<CFrObject> m_Root;
    std::vector<const CFrUserDataSet*> m_DataSets;
    std::vector<CFrPreparedPage> m_Pages;
};
