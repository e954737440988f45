/*
 * Holds one node of a report template tree: a kind, a name, text properties kept in the order they
 * were first set, and owned children with a pointer back to the parent. Properties are key and
 * text pairs in a vector, found by linear search, and typed reads (numbers, switches) parse and
 * range-check the text on every call, throwing CExcReport with Describe's text. AddChild enforces
 * the nesting rules of CanHold and sets the child's parent pointer, and TakeChild clears it when
 * ownership moves out. Width and height fall back on kind defaults and on the parent page.
 * Validate walks the subtree and checks each property against the kind's list and ranges.
 */
#include "CFrObject.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>

#include "CExcReport.h"

namespace {

// Indexed by enKind, so the order must match the enum exactly; StringToKind scans it up to
// Variable, the last enumerator.
const char* const kKindNames[] = {"Report",      "Page",           "TitleBand", "HeaderBand", "DataBand",
                                  "SummaryBand", "PageFooterBand", "Memo",      "Chart",      "Axis",
                                  "Series",      "CrossTab",       "Variable"};

} // namespace

bool CFrObject::IsColor(const std::string& text)
{
    // Exactly seven characters, '#' and six hexadecimal digits in either case: "#00FF7a" passes,
    // "#0F0" fails; the cast to unsigned char keeps isxdigit defined for bytes above 127.
    return text.size() == 7 && text[0] == '#' && std::all_of(text.begin() + 1, text.end(), [](char c) {
               return std::isxdigit(static_cast<unsigned char>(c));
           });
}

CFrObject::CFrObject(enKind kind, std::string name) : m_Kind(kind), m_Name(std::move(name)) {}

std::string CFrObject::KindToString(enKind kind)
{
    // No range check here, so kind must be one of the enumerators.
    return kKindNames[kind];
}

bool CFrObject::StringToKind(const std::string& text, enKind& kind)
{
    // Exact, case-sensitive comparison; kind is left untouched when no name matches.
    for (int i = 0; i <= Variable; ++i)
        if (text == kKindNames[i]) {
            kind = static_cast<enKind>(i);
            return true;
        }
    return false;
}

bool CFrObject::CanHold(enKind parent, enKind child)
{
    // A page may hold all five band kinds, PageFooterBand included; Memo, Axis, Series, CrossTab
    // and Variable take the default branch and hold nothing.
    switch (parent) {
    case Report:
        return child == Page || child == Variable;
    case Page:
        return IsBand(child);
    case TitleBand:
    case HeaderBand:
    case DataBand:
    case SummaryBand:
    case PageFooterBand:
        return child == Memo || child == Chart || child == CrossTab;
    case Chart:
        return child == Axis || child == Series;
    default:
        return false;
    }
}

const std::vector<std::string>& CFrObject::PropertyNames(enKind kind)
{
    // Built once on the first call; at() throws std::out_of_range for a value outside the enum.
    // Validate relies on Name being first in every list.
    static const std::map<enKind, std::vector<std::string>> names = {
        {Report, {"Name", "Title"}},
        {Page, {"Name", "Width", "Height", "Margin"}},
        {TitleBand, {"Name", "Left", "Top", "Width", "Height"}},
        {HeaderBand, {"Name", "Left", "Top", "Width", "Height"}},
        {DataBand, {"Name", "Left", "Top", "Width", "Height", "DataSet", "RowCount"}},
        {SummaryBand, {"Name", "Left", "Top", "Width", "Height"}},
        {PageFooterBand, {"Name", "Left", "Top", "Width", "Height"}},
        {Memo,
         {"Name", "Left", "Top", "Width", "Height", "Text", "Align", "Bold", "FontSize", "Frame", "Color"}},
        {Chart, {"Name", "Left", "Top", "Width", "Height", "Title", "Legend", "View3D"}},
        {Axis, {"Name", "Which", "Auto", "Min", "Max", "Log", "Title", "Labels"}},
        {Series, {"Name", "DataSet", "XSource", "YSource", "ErrorSource", "Title", "Color"}},
        {CrossTab,
         {"Name", "Left", "Top", "Width", "DataSet", "RowField", "ColumnField", "CellField", "CornerText",
          "RowHeight", "FirstColumnWidth", "FontSize"}},
        {Variable, {"Name", "Category", "Value"}},
    };
    return names.at(kind);
}

std::string CFrObject::Describe() const
{
    return KindToString(m_Kind) + " \"" + m_Name + "\"";
}

bool CFrObject::Has(const std::string& key) const
{
    // Linear scans keep the vector's order, which a sorted map would lose when the template is
    // written back.
    for (const auto& [k, v] : m_Props)
        if (k == key)
            return true;
    return false;
}

std::string CFrObject::Get(const std::string& key, const std::string& fallback) const
{
    for (const auto& [k, v] : m_Props)
        if (k == key)
            return v;
    return fallback;
}

void CFrObject::Set(const std::string& key, const std::string& value)
{
    // Overwriting in place keeps the key at its first position; only a new key goes to the end, so
    // no key appears twice.
    for (auto& [k, v] : m_Props)
        if (k == key) {
            v = value;
            return;
        }
    m_Props.emplace_back(key, value);
}

void CFrObject::Remove(const std::string& key)
{
    // Removes every pair with the key, which is at most one since Set never adds a duplicate.
    std::erase_if(m_Props, [&](const auto& p) { return p.first == key; });
}

double CFrObject::GetNumber(const std::string& key, double fallback, double minimum, double maximum) const
{
    if (!Has(key))
        return fallback;
    const std::string text = Get(key);
    double value = 0.0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // from_chars uses '.' whatever the locale and accepts no leading '+' or spaces; leftover text
    // such as "12mm" fails the end check, and "inf" or "nan" parse but fail isfinite.
    const auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end != last || text.empty() || !std::isfinite(value))
        throw CExcReport(Describe() + ": " + key + " \"" + text + "\" is not a number");
    if (value < minimum || value > maximum) {
        char range[64];
        // %g keeps the message short, e.g. minimum 4 and maximum 96 give " (allowed 4 to 96)".
        std::snprintf(range, sizeof range, " (allowed %g to %g)", minimum, maximum);
        throw CExcReport(Describe() + ": " + key + " " + text + " is out of range" + range);
    }
    return value;
}

void CFrObject::SetNumber(const std::string& key, double value)
{
    char buffer[64];
    // With no format, to_chars writes the shortest text that reads back to the same double, e.g.
    // 12.5 becomes "12.5"; a failed conversion stores "0".
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    Set(key, ec == std::errc() ? std::string(buffer, end) : std::string("0"));
}

bool CFrObject::GetBool(const std::string& key, bool fallback) const
{
    if (!Has(key))
        return fallback;
    const std::string text = Get(key);
    // Only the exact texts "1" and "0" count; "true" or " 1" throw.
    if (text == "1")
        return true;
    if (text == "0")
        return false;
    throw CExcReport(Describe() + ": " + key + " \"" + text + "\" is neither 0 nor 1");
}

double CFrObject::GetWidth() const
{
    // An explicit Width wins. A band on a page otherwise takes the page width less both margins,
    // e.g. 210 - 2 * 10 = 190 mm with no Width or Margin set; the page's own width comes from this
    // method recursively.
    if (Has("Width"))
        return GetNumber("Width", 0.0, 0.0, 2000.0);
    // A band spans its page between the margins.
    if (IsBand(m_Kind) && m_Parent && m_Parent->GetKind() == Page)
        return m_Parent->GetWidth() - 2.0 * m_Parent->GetNumber("Margin", 10.0, 0.0, 100.0);
    if (m_Kind == Page)
        return 210.0;
    return 0.0;
}

double CFrObject::GetHeight() const
{
    // A page defaults to 297 mm and may not be below 50; a band defaults to 10 mm, any other
    // object to 0.
    if (m_Kind == Page)
        return GetNumber("Height", 297.0, 50.0, 2000.0);
    return GetNumber("Height", IsBand(m_Kind) ? 10.0 : 0.0, 0.0, 2000.0);
}

CFrObject* CFrObject::AddChild(std::unique_ptr<CFrObject> child, int index)
{
    // Checked before the parent pointer is set, so a rejected child is destroyed with its
    // unique_ptr and the tree stays unchanged.
    if (!CanHold(m_Kind, child->GetKind()))
        throw CExcReport(Describe() + " cannot hold " + child->Describe());
    child->m_Parent = this;
    // The pointer stays valid after the move, since only the owning pointer moves and not the
    // object.
    CFrObject* raw = child.get();
    // A negative index or one at or past the end appends; e.g. index 0 on an empty list appends
    // too.
    if (index < 0 || index >= static_cast<int>(m_Children.size()))
        m_Children.push_back(std::move(child));
    else
        m_Children.insert(m_Children.begin() + index, std::move(child));
    return raw;
}

std::unique_ptr<CFrObject> CFrObject::TakeChild(const CFrObject* child)
{
    const int index = IndexOf(child);
    if (index < 0)
        return nullptr;
    // Moved out before the erase, so the erase destroys only an empty pointer.
    std::unique_ptr<CFrObject> taken = std::move(m_Children[index]);
    m_Children.erase(m_Children.begin() + index);
    taken->m_Parent = nullptr;
    return taken;
}

int CFrObject::IndexOf(const CFrObject* child) const
{
    for (size_t i = 0; i < m_Children.size(); ++i)
        if (m_Children[i].get() == child)
            return static_cast<int>(i);
    return -1;
}

// Looks at direct children only, so it is meant for the report root, where AddVariable puts
// variables.
CFrObject* CFrObject::FindVariable(const std::string& name) const
{
    for (const auto& child : m_Children)
        if (child->m_Kind == Variable && child->m_Name == name)
            return child.get();
    return nullptr;
}

// Depth-first, this object before its children, first match wins; a variable answers nothing, so
// variable names and object names do not collide.
CFrObject* CFrObject::Find(const std::string& name)
{
    if (m_Kind == Variable)
        return nullptr;
    if (m_Name == name)
        return this;
    for (const auto& child : m_Children)
        if (CFrObject* found = child->Find(name))
            return found;
    return nullptr;
}

std::unique_ptr<CFrObject> CFrObject::Clone() const
{
    // Deep copy; AddChild points each copied child at its new parent, while the copy itself has no
    // parent.
    auto copy = std::make_unique<CFrObject>(m_Kind, m_Name);
    copy->m_Props = m_Props;
    for (const auto& child : m_Children)
        copy->AddChild(child->Clone());
    return copy;
}

bool CFrObject::operator==(const CFrObject& other) const
{
    // Parent pointers are not compared, so a detached clone equals its source; property order
    // counts, as vectors compare element by element.
    if (m_Kind != other.m_Kind || m_Name != other.m_Name || m_Props != other.m_Props ||
        m_Children.size() != other.m_Children.size())
        return false;
    for (size_t i = 0; i < m_Children.size(); ++i)
        if (!(*m_Children[i] == *other.m_Children[i]))
            return false;
    return true;
}

void CFrObject::Validate() const
{
    if (m_Name.empty())
        throw CExcReport(KindToString(m_Kind) + " without a name");
    const auto& allowed = PropertyNames(m_Kind);
    for (const auto& [key, value] : m_Props) {
        // The search starts past Name, so a property called "Name" is reported unknown: the name
        // lives in m_Name.
        if (std::find(allowed.begin() + 1, allowed.end(), key) == allowed.end())
            throw CExcReport(Describe() + ": unknown property " + key);
        // Each read below is made only for its throw; the value is discarded, and the ranges are
        // the ones given here.
        if (key == "Left" || key == "Top")
            GetNumber(key, 0.0, -1000.0, 1000.0);
        else if (key == "Width" || key == "Height")
            GetNumber(key, 0.0, m_Kind == Page ? 50.0 : 0.0, 1000.0);
        else if (key == "Margin")
            GetNumber(key, 0.0, 0.0, 100.0);
        else if (key == "FontSize")
            GetNumber(key, 0.0, 4.0, 96.0);
        else if (key == "RowCount")
            GetNumber(key, 0.0, 0.0, 1000000.0);
        else if (key == "RowHeight")
            GetNumber(key, 0.0, 1.0, 100.0);
        else if (key == "FirstColumnWidth")
            GetNumber(key, 0.0, 1.0, 1000.0);
        else if (key == "Min" || key == "Max")
            GetNumber(key, 0.0, -1e300, 1e300);
        else if (key == "Bold" || key == "Frame" || key == "Legend" || key == "View3D" || key == "Auto" ||
                 key == "Log" || key == "Labels")
            GetBool(key, false);
        else if (key == "Align" && value != "Left" && value != "Center" && value != "Right")
            throw CExcReport(Describe() + ": Align \"" + value + "\" is not Left, Center or Right");
        else if (key == "Which" && value != "X" && value != "Y")
            throw CExcReport(Describe() + ": Which \"" + value + "\" is not X or Y");
        else if (key == "Color" && !IsColor(value))
            throw CExcReport(Describe() + ": Color \"" + value + "\" is not of the form #RRGGBB");
    }
    // Uses the derived width, so a page without Width is checked as 210 mm; e.g. Width 200 with
    // Margin 100 leaves 200 <= 200 and throws.
    if (m_Kind == Page && GetWidth() <= 2.0 * GetNumber("Margin", 10.0, 0.0, 100.0))
        throw CExcReport(Describe() + ": the margins leave no room");
    // A data band without Height gets the 10 mm band default and passes.
    if (m_Kind == DataBand && GetHeight() < 1.0)
        throw CExcReport(Describe() + ": Height must be at least 1 mm");
    // Children are checked after their parent, so the first error reported is the one nearest the
    // root.
    for (const auto& child : m_Children)
        child->Validate();
}
