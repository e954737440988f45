/*
 * Turns a template tree and the selected data sets into prepared pages, then paints those pages to
 * a print preview, a printer or a PDF file. PrepareReport validates the root and runs a CLayout,
 * which walks each template page's bands top to bottom, repeats data bands per row, starts a new
 * sheet when a band does not fit, expands field and variable references in memo text, builds chart
 * series from data set rows and lays out cross tables. Total page counts are written in only after
 * the last sheet exists, through a mark left in the text. Painting reads only the prepared pages,
 * so changes to the template show only after PrepareReport runs again; loading or replacing the
 * template drops the prepared pages.
 */
#include "CFrReport.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <QFont>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>

#include "CExcReport.h"
#include "CFrTemplateFile.h"
#include "CIOCompPlot.h"
#include "CodePage.h"
#include "QtText.h"

namespace {

// Stands for the page count until the last page is known.
const std::string kTotalPagesMark = "\x01TotalPages\x01";

// Text passes through; a finite number gets the shortest text that reads back the same (3.0 prints
// as "3"); infinities, NaN and any other alternative print as empty.
std::string FormatValue(const CFrValue& value)
{
    if (const auto* text = std::get_if<std::string>(&value))
        return *text;
    if (const auto* number = std::get_if<double>(&value)) {
        if (!std::isfinite(*number))
            return {};
        char buffer[64];
        const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, *number);
        return ec == std::errc() ? std::string(buffer, end) : std::string();
    }
    return {};
}

bool NumberOf(const CFrValue& value, double& number)
{
    if (const auto* d = std::get_if<double>(&value)) {
        number = *d;
        return std::isfinite(number);
    }
    if (const auto* text = std::get_if<std::string>(&value)) {
        const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), number);
        return ec == std::errc() && end == text->data() + text->size() && !text->empty() &&
               std::isfinite(number);
    }
    return false;
}

// 'DS."Field"' -> DS and Field; false for anything else.
bool SplitFieldReference(const std::string& reference, std::string& dataSet, std::string& field)
{
    // Splits at the first .", and the text must end with a quote; e.g. Trace."Time" gives Trace
    // and Time, while Trace."" and ."Time" fail on an empty part.
    const size_t dot = reference.find(".\"");
    if (dot == std::string::npos || reference.size() < dot + 3 || reference.back() != '"')
        return false;
    dataSet = reference.substr(0, dot);
    // The field's length leaves out the two characters ." and the closing quote.
    field = reference.substr(dot + 2, reference.size() - dot - 3);
    return !dataSet.empty() && !field.empty();
}

// Line colours of a chart's series: the first (the control) black, then
// colours that stay apart in print and for most colour-blind readers.
QColor SeriesColor(int index)
{
    // Ten colours; index 0 is black.
    static const QColor colors[] = {QColor(0, 0, 0),      QColor(0, 114, 178),   QColor(230, 159, 0),
                                    QColor(0, 158, 115),  QColor(213, 94, 0),    QColor(204, 121, 167),
                                    QColor(86, 180, 233), QColor(120, 120, 120), QColor(170, 170, 0),
                                    QColor(140, 60, 160)};
    // Wraps around, so index 10 is black again; index must not be negative, which
    // DefaultSeriesColor ensures by clamping to 0.
    return colors[index % (sizeof colors / sizeof colors[0])];
}

// A trace of thousands of samples in a chart a few centimetres wide: only
// what can show is kept. Points outside a fixed x range go (one beyond each
// end stays, so that the line reaches the frame); then, when more than two
// points fall on each of the chart's pixel columns at 600 dpi, every column
// keeps its first, lowest, highest and last point, which draws the same line.
void Thin(CFrPreparedItem::ChartSeries& series, const CFrObject& chart, double widthMm)
{
    const size_t n = series.X.size();
    // Series with error bars are kept whole, error values included.
    if (n < 2 || series.WithErrors)
        return;
    // Without an X axis of fixed range the bounds are unlimited and nothing is cut; with several
    // such axes the last one's Min and Max win.
    double lo = -HUGE_VAL, hi = HUGE_VAL;
    for (const auto& child : chart.GetChildren())
        if (child->GetKind() == CFrObject::Axis && child->Get("Which", "X") == "X" &&
            !child->GetBool("Auto", true)) {
            lo = child->GetNumber("Min", lo, -1e300, 1e300);
            hi = child->GetNumber("Max", hi, -1e300, 1e300);
        }
    // The binary searches below need X in ascending order.
    if (!std::is_sorted(series.X.begin(), series.X.end()))
        return; // not a trace over time
    size_t first = std::lower_bound(series.X.begin(), series.X.end(), lo) - series.X.begin();
    size_t last = std::upper_bound(series.X.begin(), series.X.end(), hi) - series.X.begin();
    // One point beyond each end is kept; e.g. points at x = 0 to 9 with Min 2.5 and Max 6.5 give
    // first 3 and last 7, widened to indices 2 to 7 (last becomes 8, exclusive).
    first = first > 0 ? first - 1 : 0;
    last = std::min(n, last + 1);
    // Pixel columns at 600 dpi, at least 16; e.g. an 80 mm chart gives 80 / 25.4 * 600 = 1889
    // columns, so thinning starts above 3778 points.
    const size_t columns = std::max<size_t>(16, static_cast<size_t>(widthMm / 25.4 * 600.0));
    std::vector<double> x, y;
    if (last - first <= 2 * columns) {
        x.assign(series.X.begin() + first, series.X.begin() + last);
        y.assign(series.Y.begin() + first, series.Y.begin() + last);
    } else {
        const double x0 = series.X[first], span = series.X[last - 1] - x0;
        size_t i = first;
        while (i < last) {
            // Maps x linearly onto columns 0 to columns - 1; a span of zero puts every point in
            // column 0.
            const size_t column =
                span > 0 ? static_cast<size_t>((series.X[i] - x0) / span * (columns - 1)) : 0;
            size_t j = i, low = i, high = i;
            // Because X is sorted, the points of one column form a single run, and j ends on the
            // first point of the next column.
            while (j < last && (span > 0 ? static_cast<size_t>((series.X[j] - x0) / span * (columns - 1))
                                         : 0) == column) {
                if (series.Y[j] < series.Y[low])
                    low = j;
                if (series.Y[j] > series.Y[high])
                    high = j;
                ++j;
            }
            // Lowest and highest are taken in index order so the line runs forward; since the four
            // indexes ascend, dropping equal neighbours removes every repeat, and a run of one
            // point yields one point.
            size_t keep[] = {i, std::min(low, high), std::max(low, high), j - 1};
            for (int k = 0; k < 4; ++k)
                if (k == 0 || keep[k] != keep[k - 1]) {
                    x.push_back(series.X[keep[k]]);
                    y.push_back(series.Y[keep[k]]);
                }
            i = j;
        }
    }
    series.X = std::move(x);
    series.Y = std::move(y);
    // The errors are reset to match the new length; WithErrors is false on this path.
    series.Error.assign(series.X.size(), 0.0);
}

} // namespace

// Lays one template out into prepared pages.
class CFrReport::CLayout
{
public:
    // Holds a reference to the report, so the layout must not outlive it.
    explicit CLayout(const CFrReport& report) : m_Report(report) {}

    std::vector<CFrPreparedPage> Run();

private:
    using Row = std::vector<CFrValue>;
    // The data set of the band being placed and its current row; both stay null for bands without
    // data, where a field reference in a memo throws.
    struct Context
    {
        const CFrUserDataSet* DataSet = nullptr;
        const Row* Values = nullptr;
    };

    const std::vector<Row>& Rows(const CFrUserDataSet& set);
    const CFrUserDataSet& DataSetOf(const CFrObject& object, const std::string& name) const;
    std::string Expand(const CFrObject& memo, const std::string& text, const Context& context) const;

    void LayoutPage(const CFrObject& page);
    void NewPage();
    void FinishPage();
    // The small tolerance lets a band that ends exactly at the bottom fit despite rounding.
    bool Fits(double height) const { return m_Y + height <= m_Bottom + 1e-9; }
    void PlaceBand(const CFrObject& band, const Context& context);
    void PlaceObjects(const CFrObject& band, double top, const Context& context, double below);
    void PlaceCrossTab(const CFrObject& band, const CFrObject& table);
    CFrPreparedItem MakeChart(const CFrObject& chart, const QRectF& rect);

    const CFrReport& m_Report;
    // Rows of each data set, read once per layout and keyed by the data set's address.
    std::map<const CFrUserDataSet*, std::vector<Row>> m_Rows;
    std::vector<CFrPreparedPage> m_Pages;
    const CFrObject* m_Page = nullptr;
    const CFrObject* m_Header = nullptr; // repeated after a page break inside a data band
    Context m_HeaderContext;
    double m_Margin = 10.0;
    // Current flow position in mm from the sheet's top edge.
    double m_Y = 0.0;
    // Lowest point bands may reach: page height less the margin and all page footers.
    double m_Bottom = 0.0;
    bool m_PageOpen = false;
};

// ReadAll runs at most once per data set in one layout, so data bands, charts and cross tables
// over the same set share its rows.
const std::vector<CFrReport::CLayout::Row>& CFrReport::CLayout::Rows(const CFrUserDataSet& set)
{
    auto found = m_Rows.find(&set);
    if (found == m_Rows.end())
        found = m_Rows.emplace(&set, set.ReadAll()).first;
    return found->second;
}

const CFrUserDataSet& CFrReport::CLayout::DataSetOf(const CFrObject& object, const std::string& name) const
{
    // Only data sets passed to SelectDataSet are found.
    const CFrUserDataSet* set = m_Report.FindDataSet(name);
    if (!set)
        throw CExcReport(object.Describe() + ": unknown data set \"" + name + "\"");
    return *set;
}

std::string CFrReport::CLayout::Expand(const CFrObject& memo, const std::string& text,
                                       const Context& context) const
{
    std::string out;
    size_t pos = 0;
    // Copies text up to each [ ... ] pair and replaces the pair. A '[' with no ']' after it and
    // everything following are copied as they stand. A reference is tried as a field DS."Field",
    // then Page#, TotalPages# and a report variable, and anything else throws. E.g. "Page [Page#]
    // of [TotalPages#]" on the second sheet gives "Page 2 of " and a mark that Run replaces.
    while (pos < text.size()) {
        const size_t open = text.find('[', pos);
        const size_t close = open == std::string::npos ? std::string::npos : text.find(']', open);
        if (close == std::string::npos) {
            out += text.substr(pos);
            break;
        }
        out += text.substr(pos, open - pos);
        const std::string reference = text.substr(open + 1, close - open - 1);
        std::string setName, field;
        if (SplitFieldReference(reference, setName, field)) {
            const CFrUserDataSet& set = DataSetOf(memo, setName);
            if (!set.HasField(field))
                throw CExcReport(memo.Describe() + ": unknown field \"" + field + "\" of data set \"" +
                                 setName + "\"");
            // The field must belong to the data set whose row the band is placing; a band without
            // a data set has none, so its memos cannot name fields.
            if (context.DataSet != &set)
                throw CExcReport(memo.Describe() + ": data set \"" + setName +
                                 "\" is not the data set of its band");
            const auto& fields = set.GetFields();
            // HasField has passed, so the index lies inside the field list, and row values are
            // read in the order of GetFields.
            const size_t index = std::find(fields.begin(), fields.end(), field) - fields.begin();
            out += FormatValue((*context.Values)[index]);
        } else if (reference == "Page#") {
            // The sheet being filled is the last one, so its number is the current count.
            out += std::to_string(m_Pages.size());
        } else if (reference == "TotalPages#") {
            out += kTotalPagesMark;
        } else if (const CFrObject* variable = m_Report.GetVariable(reference)) {
            // The value text goes in as stored; references inside it are not expanded again.
            out += variable->Get("Value");
        } else {
            throw CExcReport(memo.Describe() + ": unknown variable \"" + reference + "\"");
        }
        pos = close + 1;
    }
    return out;
}

std::vector<CFrPreparedPage> CFrReport::CLayout::Run()
{
    bool any = false;
    // Children of the root that are pages are laid out in order, variables skipped; sheets from
    // all template pages share one numbering.
    for (const auto& page : m_Report.GetRoot().GetChildren())
        if (page->GetKind() == CFrObject::Page) {
            LayoutPage(*page);
            any = true;
        }
    if (!any)
        throw CExcReport("The report template has no pages");
    // Only now is the count known; every mark in every text item is replaced, several in one item
    // included.
    const std::string total = std::to_string(m_Pages.size());
    for (CFrPreparedPage& page : m_Pages)
        for (CFrPreparedItem& item : page.Items)
            for (size_t at; (at = item.Content.find(kTotalPagesMark)) != std::string::npos;)
                item.Content.replace(at, kTotalPagesMark.size(), total);
    return std::move(m_Pages);
}

void CFrReport::CLayout::LayoutPage(const CFrObject& page)
{
    m_Page = &page;
    // Read here because every sheet of this template page uses it: NewPage for the top of the
    // flow, PlaceObjects for the left edge.
    m_Margin = page.GetNumber("Margin", 10.0, 0.0, 100.0);
    // All page footers stack at the bottom of the sheet, so their heights add up.
    double footer = 0.0;
    for (const auto& band : page.GetChildren())
        if (band->GetKind() == CFrObject::PageFooterBand)
            footer += band->GetHeight();
    m_Bottom = page.GetHeight() - m_Margin - footer;
    // At least 10 mm must stay between the top margin and the footers; e.g. a 297 mm page with 10
    // mm margins and a 280 mm footer gives m_Bottom 7 and 7 - 10 = -3, which throws.
    if (m_Bottom - m_Margin < 10.0)
        throw CExcReport(page.Describe() + ": the page footer leaves no room");
    // m_Page must point at this page already, since NewPage takes the sheet size from it.
    NewPage();
    m_Header = nullptr;
    const auto& bands = page.GetChildren();
    for (size_t i = 0; i < bands.size(); ++i) {
        const CFrObject& band = *bands[i];
        switch (band.GetKind()) {
        // Footers are placed by FinishPage on every sheet, not in the flow.
        case CFrObject::PageFooterBand:
            break;
        case CFrObject::HeaderBand: {
            // Keep a header with the first row of the data band after it.
            double needed = band.GetHeight();
            // E.g. an 8 mm header before a 6 mm data band needs 14 mm left, otherwise both start
            // on a new sheet.
            if (i + 1 < bands.size() && bands[i + 1]->GetKind() == CFrObject::DataBand)
                needed += bands[i + 1]->GetHeight();
            if (!Fits(needed))
                NewPage();
            PlaceBand(band, Context());
            // Remembered so that PlaceBand can repeat it after a break inside the following data
            // band.
            m_Header = &band;
            break;
        }
        case CFrObject::DataBand: {
            Context context;
            // One band per row of the data set; a data set with no rows places nothing.
            if (band.Has("DataSet")) {
                const CFrUserDataSet& set = DataSetOf(band, band.Get("DataSet"));
                context.DataSet = &set;
                for (const Row& row : Rows(set)) {
                    context.Values = &row;
                    PlaceBand(band, context);
                }
            } else {
                // Without a data set the band repeats RowCount times, once by default and not at
                // all for 0; a fraction is truncated.
                const int count = static_cast<int>(band.GetNumber("RowCount", 1.0, 0.0, 1000000.0));
                for (int row = 0; row < count; ++row)
                    PlaceBand(band, context);
            }
            m_Header = nullptr;
            break;
        }
        default:
            // Any band other than a data band ends the repeating of the last header.
            m_Header = nullptr;
            PlaceBand(band, Context());
            break;
        }
    }
    // The last sheet of this template page gets its footers here.
    FinishPage();
}

void CFrReport::CLayout::NewPage()
{
    // The last page of the previous template page is finished already, with
    // that page's footers.
    if (m_PageOpen)
        FinishPage();
    m_PageOpen = true;
    CFrPreparedPage page;
    page.Width = m_Page->GetWidth();
    page.Height = m_Page->GetHeight();
    m_Pages.push_back(std::move(page));
    // The flow restarts at the top margin of the new sheet.
    m_Y = m_Margin;
}

void CFrReport::CLayout::FinishPage()
{
    m_PageOpen = false;
    // The page footers of the template page, at the bottom of every page.
    double y = m_Bottom;
    // Footers start at m_Bottom and stack downward, however far the sheet's content reached.
    for (const auto& band : m_Page->GetChildren())
        if (band->GetKind() == CFrObject::PageFooterBand) {
            // Footers get no data context, so their memos cannot name fields.
            PlaceObjects(*band, y, Context(), 0.0);
            y += band->GetHeight();
        }
}

void CFrReport::CLayout::PlaceBand(const CFrObject& band, const Context& context)
{
    for (const auto& child : band.GetChildren())
        if (child->GetKind() == CFrObject::CrossTab) {
            PlaceCrossTab(band, *child);
            return;
        }
    const double height = band.GetHeight();
    // A band taller than an empty sheet's free height could never fit, so it throws rather than
    // starting new sheets without end.
    if (height > m_Bottom - m_Margin)
        throw CExcReport(band.Describe() + " is taller than its page");
    if (!Fits(height)) {
        NewPage();
        // After a break inside a data band the last header goes on the new sheet first; the header
        // itself is excluded by the second test.
        if (m_Header && &band != m_Header && band.GetKind() == CFrObject::DataBand)
            PlaceBand(*m_Header, Context());
    }
    // Objects are placed at the band's top and the flow then moves by the band's height, so an
    // object taller than its band overlaps what follows.
    PlaceObjects(band, m_Y, context, 0.0);
    m_Y += height;
}

void CFrReport::CLayout::PlaceObjects(const CFrObject& band, double top, const Context& context, double below)
{
    CFrPreparedPage& page = m_Pages.back();
    // x from the sheet's left margin plus the band's Left; a band's own Top is not used.
    const double left = m_Margin + band.GetLeft();
    for (const auto& child : band.GetChildren()) {
        const CFrObject& object = *child;
        // Objects whose Top lies above below are skipped and the rest move up by it; every call in
        // this file passes 0.
        if (object.GetTop() < below)
            continue;
        const QRectF rect(left + object.GetLeft(), top + object.GetTop() - below, object.GetWidth(),
                          object.GetHeight());
        if (object.GetKind() == CFrObject::Memo) {
            CFrPreparedItem item;
            item.Type = CFrPreparedItem::Text;
            item.Rect = rect;
            // Expand throws on an unknown reference, and the whole layout stops with it.
            item.Content = Expand(object, object.Get("Text"), context);
            item.Align = object.Get("Align", "Left");
            item.Bold = object.GetBool("Bold", false);
            item.FontSize = object.GetNumber("FontSize", 10.0, 4.0, 96.0);
            item.Frame = object.GetBool("Frame", false);
            // An empty Color is painted black.
            item.Color = object.Get("Color");
            page.Items.push_back(std::move(item));
        } else if (object.GetKind() == CFrObject::Chart) {
            // Other kinds are skipped here: cross tables are drawn by PlaceCrossTab, and no other
            // kind may sit in a band.
            page.Items.push_back(MakeChart(object, rect));
        }
    }
}

CFrPreparedItem CFrReport::CLayout::MakeChart(const CFrObject& chart, const QRectF& rect)
{
    // The chart object is cloned into the item so that painting can read axes and options from the
    // prepared page alone. Each series must give X and Y as DS."Field" in one data set: its
    // DataSet property if set, else the X source's set. Rows whose X or Y is no finite number are
    // skipped, and an unreadable error value becomes 0.
    CFrPreparedItem item;
    item.Type = CFrPreparedItem::Chart;
    item.Rect = rect;
    item.ChartObject = chart.Clone();
    for (const auto& child : chart.GetChildren()) {
        if (child->GetKind() != CFrObject::Series)
            continue;
        const CFrObject& series = *child;
        CFrPreparedItem::ChartSeries data;
        data.Title = series.Get("Title");
        data.Color = series.Get("Color");
        std::string xSet, xField, ySet, yField, eSet, eField;
        if (!SplitFieldReference(series.Get("XSource"), xSet, xField))
            throw CExcReport(series.Describe() + ": XSource \"" + series.Get("XSource") +
                             "\" is not of the form DataSet.\"Field\"");
        if (!SplitFieldReference(series.Get("YSource"), ySet, yField))
            throw CExcReport(series.Describe() + ": YSource \"" + series.Get("YSource") +
                             "\" is not of the form DataSet.\"Field\"");
        data.WithErrors = series.Has("ErrorSource");
        if (data.WithErrors && !SplitFieldReference(series.Get("ErrorSource"), eSet, eField))
            throw CExcReport(series.Describe() + ": ErrorSource \"" + series.Get("ErrorSource") +
                             "\" is not of the form DataSet.\"Field\"");
        const std::string setName = series.Get("DataSet", xSet);
        const CFrUserDataSet& set = DataSetOf(series, setName);
        // eField stays empty without an ErrorSource, so the third pair is skipped.
        for (const auto& [name, field] :
             {std::pair(xSet, xField), std::pair(ySet, yField), std::pair(eSet, eField)}) {
            if (field.empty())
                continue;
            if (name != setName)
                throw CExcReport(series.Describe() + ": \"" + name + "\" is not the series' data set");
            if (!set.HasField(field))
                throw CExcReport(series.Describe() + ": unknown field \"" + field + "\" of data set \"" +
                                 setName + "\"");
        }
        const auto& fields = set.GetFields();
        auto index = [&](const std::string& f) {
            return std::find(fields.begin(), fields.end(), f) - fields.begin();
        };
        // ei is only read when the series has errors.
        const auto xi = index(xField), yi = index(yField), ei = data.WithErrors ? index(eField) : 0;
        for (const Row& row : Rows(set)) {
            double x, y, e = 0.0;
            if (!NumberOf(row[xi], x) || !NumberOf(row[yi], y))
                continue; // an empty cell is no point
            if (data.WithErrors && !NumberOf(row[ei], e))
                e = 0.0;
            data.X.push_back(x);
            data.Y.push_back(y);
            data.Error.push_back(e);
        }
        // The chart's width in mm sets how many pixel columns the thinning keeps.
        Thin(data, chart, rect.width());
        item.Series.push_back(std::move(data));
    }
    return item;
}

void CFrReport::CLayout::PlaceCrossTab(const CFrObject& band, const CFrObject& table)
{
    // Collects every row into a table: distinct row values down the first column and distinct
    // column values across, both in order of first appearance. Each cell holds the cell field of
    // the last row with that pair. Then the band's other objects, a shaded header row and the data
    // rows are placed, with the header repeated on each new sheet.
    const CFrUserDataSet& set = DataSetOf(table, table.Get("DataSet"));
    const auto& fields = set.GetFields();
    size_t index[3];
    const char* keys[3] = {"RowField", "ColumnField", "CellField"};
    for (int k = 0; k < 3; ++k) {
        const std::string field = table.Get(keys[k]);
        const auto at = std::find(fields.begin(), fields.end(), field);
        if (at == fields.end())
            throw CExcReport(table.Describe() + ": unknown field \"" + field + "\" of data set \"" +
                             set.GetName() + "\"");
        index[k] = at - fields.begin();
    }
    // Rows and columns in the order they first appear.
    std::vector<std::string> rowKeys, columnKeys;
    // A later row with the same row and column value overwrites the earlier cell.
    std::map<std::pair<std::string, std::string>, std::string> cells;
    for (const Row& row : Rows(set)) {
        const std::string r = FormatValue(row[index[0]]);
        const std::string c = FormatValue(row[index[1]]);
        if (std::find(rowKeys.begin(), rowKeys.end(), r) == rowKeys.end())
            rowKeys.push_back(r);
        if (std::find(columnKeys.begin(), columnKeys.end(), c) == columnKeys.end())
            columnKeys.push_back(c);
        cells[{r, c}] = FormatValue(row[index[2]]);
    }

    const double rowHeight = table.GetNumber("RowHeight", 5.0, 1.0, 100.0);
    // The table's offset, its header and one row must fit on an empty sheet, otherwise the page
    // breaks would never end.
    if (table.GetTop() + 2 * rowHeight > m_Bottom - m_Margin)
        throw CExcReport(table.Describe() + " is taller than its page");
    const double fontSize = table.GetNumber("FontSize", 8.0, 4.0, 96.0);
    const double left = m_Margin + band.GetLeft() + table.GetLeft();
    // Without Width the table runs from its own Left to the band's right edge.
    const double width = table.Has("Width") ? table.GetWidth() : band.GetWidth() - table.GetLeft();
    const double first = table.GetNumber("FirstColumnWidth", 20.0, 1.0, 1000.0);
    // Data columns share the rest equally; e.g. 190 mm wide with a 20 mm first column and 5 column
    // values gives 34 mm each. With no column values only the first column is drawn.
    const double column = columnKeys.empty() ? 0.0 : std::max(0.0, width - first) / columnKeys.size();

    // The band's other objects above the table, then the table row by row.
    if (!Fits(table.GetTop() + 2 * rowHeight))
        NewPage();
    // The band moves to a new sheet if its offset, header and one row do not fit; its memos and
    // charts are placed at the band's top, while the table is not a memo or chart and is skipped
    // there.
    PlaceObjects(band, m_Y, Context(), 0.0);
    m_Y += table.GetTop();
    // Each cell is a framed text item at the current m_Y, read when the cell is made, so cells
    // follow the page breaks below.
    auto cell = [&](double x, double w, const std::string& text, bool bold, const char* align, bool shaded) {
        CFrPreparedItem item;
        item.Rect = QRectF(x, m_Y, w, rowHeight);
        item.Content = text;
        item.Bold = bold;
        item.Align = align;
        item.FontSize = fontSize;
        item.Frame = true;
        item.Shaded = shaded;
        m_Pages.back().Items.push_back(std::move(item));
    };
    auto header = [&] {
        cell(left, first, table.Get("CornerText"), true, "Left", true);
        for (size_t c = 0; c < columnKeys.size(); ++c)
            cell(left + first + c * column, column, columnKeys[c], true, "Right", true);
        m_Y += rowHeight;
    };
    header();
    for (const std::string& r : rowKeys) {
        // After a break the header row repeats at the top of the new sheet before the row.
        if (!Fits(rowHeight)) {
            NewPage();
            header();
        }
        cell(left, first, r, true, "Left", false);
        for (size_t c = 0; c < columnKeys.size(); ++c) {
            const auto found = cells.find({r, columnKeys[c]});
            cell(left + first + c * column, column, found == cells.end() ? std::string() : found->second,
                 false, "Right", false);
        }
        m_Y += rowHeight;
    }
    // Moves on to the band's full height when the table is shorter; e.g. a 40 mm band, Top 5, 5 mm
    // rows and 3 data rows: 40 - 5 - 4 * 5 = 15 mm more.
    m_Y += std::max(0.0, band.GetHeight() - table.GetTop() - (rowKeys.size() + 1) * rowHeight);
}

// ---- The report ------------------------------------------------------------------

CFrReport::CFrReport() : m_Root(std::make_unique<CFrObject>(CFrObject::Report, "Report")) {}

CFrReport::~CFrReport() = default;

void CFrReport::LoadFromFile(const std::string& path)
{
    // If Load throws, the old tree and its prepared pages stay.
    m_Root = CFrTemplateFile::Load(path);
    m_Pages.clear();
}

void CFrReport::SaveToFile(const std::string& path) const
{
    CFrTemplateFile::Save(*m_Root, path);
}

void CFrReport::SetRoot(std::unique_ptr<CFrObject> root)
{
    m_Root = std::move(root);
    m_Pages.clear();
}

void CFrReport::SelectDataSet(const CFrUserDataSet* dataSet)
{
    // Each data set is kept once by address; names are not checked, so FindDataSet returns the
    // first selected set with a given name.
    if (std::find(m_DataSets.begin(), m_DataSets.end(), dataSet) == m_DataSets.end())
        m_DataSets.push_back(dataSet);
}

const CFrUserDataSet* CFrReport::FindDataSet(const std::string& name) const
{
    for (const CFrUserDataSet* set : m_DataSets)
        if (set->GetName() == name)
            return set;
    return nullptr;
}

const CFrObject* CFrReport::GetVariable(const std::string& name) const
{
    return m_Root->FindVariable(name);
}

void CFrReport::AddVariable(const std::string& category, const std::string& name, const std::string& value)
{
    // Brackets are refused since Expand reads [name] as a reference and a ']' in the name would
    // end it early.
    if (name.empty() || name.find_first_of("[]") != std::string::npos)
        throw CExcReport("Variable name \"" + name + "\" is not allowed");
    if (GetVariable(name))
        throw CExcReport("Variable \"" + name + "\" exists already");
    // Variables are children of the root, where GetVariable and Expand look for them.
    CFrObject* variable = m_Root->AddChild(std::make_unique<CFrObject>(CFrObject::Variable, name));
    variable->Set("Category", category);
    variable->Set("Value", value);
}

void CFrReport::SetVariable(const std::string& name, const std::string& value)
{
    CFrObject* variable = m_Root->FindVariable(name);
    if (!variable)
        throw CExcReport("Unknown variable \"" + name + "\"");
    variable->Set("Value", value);
}

void CFrReport::DeleteVariable(const std::string& name)
{
    CFrObject* variable = m_Root->FindVariable(name);
    if (!variable)
        throw CExcReport("Unknown variable \"" + name + "\"");
    // The returned pointer is dropped, so the variable is destroyed here.
    m_Root->TakeChild(variable);
}

CFrObject* CFrReport::CreateObject(CFrObject::enKind kind, const std::string& name, CFrObject* parent)
{
    if (name.empty())
        throw CExcReport(CFrObject::KindToString(kind) + " without a name");
    // Names must be unique over the whole tree except variables, since Find searches from the
    // root. Without a parent the object goes under the root, which holds only pages and variables.
    if (m_Root->Find(name))
        throw CExcReport(CFrObject::KindToString(kind) + " \"" + name + "\": the name is used twice");
    return (parent ? parent : m_Root.get())->AddChild(std::make_unique<CFrObject>(kind, name));
}

void CFrReport::ReleaseObject(CFrObject* object)
{
    // The returned pointer is dropped, so the object and its children are destroyed; an object
    // without a parent, such as the root, is left alone.
    if (object && object->GetParent())
        object->GetParent()->TakeChild(object);
}

int CFrReport::PrepareReport()
{
    // Cleared first, so after a failing Validate or layout there are no pages and the output calls
    // throw "The report is not prepared". On success it returns 0; errors come as exceptions.
    m_Pages.clear();
    m_Root->Validate();
    CLayout layout(*this);
    m_Pages = layout.Run();
    return 0;
}

std::string CFrReport::DefaultSeriesColor(int index)
{
    // A negative index is clamped to 0; the result has the #rrggbb form IsColor accepts.
    return FromQString(SeriesColor(std::max(0, index)).name(QColor::HexRgb));
}

void CFrReport::PaintPage(int pageIndex, QPainter& painter, double dotsPerMm) const
{
    // Draws one prepared sheet from the painter's origin, scaling item rectangles from mm by
    // dotsPerMm; a page index out of range draws nothing.
    if (pageIndex < 0 || pageIndex >= GetPreparedPageCount())
        return;
    const CFrPreparedPage& page = m_Pages[pageIndex];
    auto toDots = [&](const QRectF& mm) {
        return QRectF(mm.left() * dotsPerMm, mm.top() * dotsPerMm, mm.width() * dotsPerMm,
                      mm.height() * dotsPerMm);
    };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    for (const CFrPreparedItem& item : page.Items) {
        const QRectF rect = toDots(item.Rect);
        if (item.Type == CFrPreparedItem::Text) {
            if (item.Shaded)
                painter.fillRect(rect, QColor(235, 235, 235));
            if (item.Frame) {
                painter.setPen(QPen(Qt::black, 0.2 * dotsPerMm));
                painter.drawRect(rect);
            }
            QFont font(QStringLiteral("DejaVu Sans"));
            font.setPointSizeF(item.FontSize);
            font.setBold(item.Bold);
            painter.setFont(font);
            painter.setPen(item.Color.empty() ? QColor(Qt::black) : QColor(ToQString(item.Color)));
            // Framed cells are centred vertically, free text starts at the top.
            int flags = Qt::TextWordWrap | (item.Frame ? Qt::AlignVCenter : Qt::AlignTop);
            flags |= item.Align == "Center"  ? Qt::AlignHCenter
                     : item.Align == "Right" ? Qt::AlignRight
                                             : Qt::AlignLeft;
            // Variables end their lines with CR LF; a trailing line end draws nothing.
            QString text = ToQString(item.Content);
            text.remove(QLatin1Char('\r'));
            while (text.endsWith(QLatin1Char('\n')))
                text.chop(1);
            // 1 mm inner padding on each side, for framed text only.
            const double pad = (item.Frame ? 1.0 : 0.0) * dotsPerMm;
            painter.drawText(rect.adjusted(pad, 0, -pad, 0), flags, text);
        } else {
            const CFrObject& chart = *item.ChartObject;
            CIOCompPlot plot;
            // The chart is built anew for every paint from the prepared series and the cloned
            // chart object.
            plot.Create(nullptr, 0, false);
            // Laid out at screen size (96 dots per inch), so that the fonts keep
            // their proportion to the chart, then scaled onto the page.
            const int width = std::max(50, static_cast<int>(std::lround(item.Rect.width() * 96.0 / 25.4)));
            const int height = std::max(50, static_cast<int>(std::lround(item.Rect.height() * 96.0 / 25.4)));
            plot.Move(0, 0, width, height);
            plot.BeginBatch();
            for (size_t s = 0; s < item.Series.size(); ++s) {
                const auto& series = item.Series[s];
                // With errors the channel has a partner that draws the bars, coloured like the
                // line.
                const int channel = plot.AddChannel(series.Title, series.WithErrors, true, series.WithErrors);
                const QColor color =
                    series.Color.empty() ? SeriesColor(static_cast<int>(s)) : QColor(ToQString(series.Color));
                plot.SetChannelColor(channel, color);
                if (series.WithErrors)
                    plot.SetChannelColor(plot.GetPartner(channel), color);
                for (size_t i = 0; i < series.X.size(); ++i)
                    if (series.WithErrors)
                        plot.AddPointWithError(channel, series.X[i], series.Y[i], series.Error[i]);
                    else
                        plot.AddPoint(channel, series.X[i], series.Y[i]);
            }
            plot.ShowLegend(chart.GetBool("Legend", true));
            if (chart.Has("Title"))
                plot.SetCaption(chart.Get("Title"));
            // The fit comes first so the axis loop can read the data range for automatic axes.
            plot.ZoomToFit();
            for (const auto& child : chart.GetChildren()) {
                if (child->GetKind() != CFrObject::Axis)
                    continue;
                const CFrObject& axis = *child;
                const bool x = axis.Get("Which", "X") == "X";
                if (x && axis.GetBool("Log", false))
                    plot.SetLogDoseAxis(true);
                if (axis.Has("Title"))
                    x ? plot.SetXTitle(axis.Get("Title")) : plot.SetYTitle(axis.Get("Title"));
                if (axis.Has("Labels"))
                    x ? plot.ShowXLabels(axis.GetBool("Labels", true))
                      : plot.ShowYLabels(axis.GetBool("Labels", true));
                double lo = x ? plot.GetXMin() : plot.GetYMin();
                double hi = lo + (x ? plot.GetXSpan() : plot.GetYSpan());
                // A fixed axis takes Min and Max, each defaulting to the fitted end. An automatic
                // log X axis with positive minimum is widened by a factor 3 each way, e.g. 1 to
                // 100 becomes 0.33 to 300. Otherwise 5 % of the span is added on each side, e.g. 0
                // to 10 becomes -0.5 to 10.5.
                if (!axis.GetBool("Auto", true)) {
                    lo = axis.GetNumber("Min", lo, -1e300, 1e300);
                    hi = axis.GetNumber("Max", hi, -1e300, 1e300);
                } else if (x && axis.GetBool("Log", false) && lo > 0) {
                    // Half a decade of room so that the end points are not on the frame.
                    lo /= 3.0;
                    hi *= 3.0;
                } else {
                    const double room = (hi - lo) * 0.05;
                    lo -= room;
                    hi += room;
                }
                // An empty or reversed range leaves the fitted one in place.
                if (hi > lo)
                    x ? plot.SetXRange(lo, hi - lo) : plot.SetYRange(lo, hi - lo);
            }
            plot.EndBatch();
            plot.RenderTo(painter, rect);
        }
    }
    painter.restore();
}

void CFrReport::PaintAll(QPagedPaintDevice& device, QPainter& painter, double dotsPerMm) const
{
    for (int i = 0; i < GetPreparedPageCount(); ++i) {
        if (i > 0) {
            // A printer keeps the size it began with (it warns on a change);
            // only a page of another size asks for one.
            if (m_Pages[i].Width != m_Pages[i - 1].Width || m_Pages[i].Height != m_Pages[i - 1].Height)
                device.setPageSize(
                    QPageSize(QSizeF(m_Pages[i].Width, m_Pages[i].Height), QPageSize::Millimeter));
            // Each sheet after the first starts on a new device page.
            device.newPage();
        }
        PaintPage(i, painter, dotsPerMm);
    }
}

void CFrReport::ShowPreparedReport(QWidget* parent) const
{
    if (m_Pages.empty())
        throw CExcReport("The report is not prepared");
    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true);
    printer.setPageSize(QPageSize(QSizeF(m_Pages[0].Width, m_Pages[0].Height), QPageSize::Millimeter));
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("Report Preview"));
    // The dialog asks for pages each time it redraws the preview, and every request paints all
    // sheets at the printer's resolution.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [this](QPrinter* target) {
        QPainter painter(target);
        // Dots per mm from the printer's dots per inch.
        PaintAll(*target, painter, target->resolution() / 25.4);
    });
    dialog.exec();
}

void CFrReport::Print() const
{
    if (m_Pages.empty())
        throw CExcReport("The report is not prepared");
    if (QPrinterInfo::defaultPrinter().isNull())
        throw CExcReport("No printer is set up");
    QPrinter printer(QPrinterInfo::defaultPrinter(), QPrinter::HighResolution);
    Print(printer);
}

void CFrReport::Print(QPrinter& printer) const
{
    if (m_Pages.empty())
        throw CExcReport("The report is not prepared");
    printer.setFullPage(true);
    // The document name is the Title property, else the report's name.
    printer.setDocName(ToQString(m_Root->Get("Title", m_Root->GetName())));
    printer.setPageSize(QPageSize(QSizeF(m_Pages[0].Width, m_Pages[0].Height), QPageSize::Millimeter));
    // Names the output file when printing to a file, else the printer.
    const std::string name =
        FromQString(printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName());
    QPainter painter;
    if (!painter.begin(&printer))
        throw CExcReport("The printer " + name + " cannot print");
    PaintAll(printer, painter, printer.resolution() / 25.4);
    // A failed end or a printer in its error state both count as a failed print.
    if (!painter.end() || printer.printerState() == QPrinter::Error)
        throw CExcReport("Printing on " + name + " failed");
}

void CFrReport::ExportPdf(const std::string& path) const
{
    if (m_Pages.empty())
        throw CExcReport("The report is not prepared");
    // Written beside the target and renamed over it only when complete.
    QSaveFile file(ToQPath(path));
    if (!file.open(QIODevice::WriteOnly))
        throw CExcReport("Cannot write the PDF " + PathText(path) + ": " + FromQString(file.errorString()));
    bool painted = false;
    {
        // The block closes the painter and the writer before the file is checked and committed.
        QPdfWriter writer(&file);
        constexpr int kResolution = 600;
        // 600 dots per inch, so dotsPerMm is 600 / 25.4, about 23.6.
        writer.setResolution(kResolution);
        writer.setCreator(QStringLiteral("Corvane"));
        writer.setTitle(ToQString(m_Root->Get("Title", m_Root->GetName())));
        // Zero margins, so mm coordinates count from the sheet's edge as in the layout.
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setPageSize(QPageSize(QSizeF(m_Pages[0].Width, m_Pages[0].Height), QPageSize::Millimeter));
        QPainter painter;
        if (painter.begin(&writer)) {
            PaintAll(writer, painter, kResolution / 25.4);
            painted = painter.end();
        }
    }
    if (!painted || file.error() != QFileDevice::NoError) {
        // Discards the temporary file, leaving any existing file at the target as it was.
        file.cancelWriting();
        throw CExcReport("Cannot write the PDF " + PathText(path) + ": " + FromQString(file.errorString()));
    }
    // Only a successful commit replaces the target file.
    if (!file.commit())
        throw CExcReport("Cannot write the PDF " + PathText(path) + ": " + FromQString(file.errorString()));
}
