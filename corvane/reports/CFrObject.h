#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

// One object of a report template: the report itself, a page, a band, a memo,
// a chart with its axes and series, or a cross table. Every property is a
// named text (numbers in millimetres, written with a decimal point), kept in
// the order it was set so that a template written back reads the same.
// Typed reads check the value and throw CExcReport naming the object.
//
// Kinds and what they hold:
//   Report     -> Page, Variable (Category, Value: the report's variables)
//   Page       -> TitleBand, HeaderBand, DataBand, SummaryBand, PageFooterBand
//   *Band      -> Memo, Chart, CrossTab
//   Chart      -> Axis, Series
class CFrObject
{
public:
    enum enKind {
        Report,
        Page,
        TitleBand,
        HeaderBand,
        DataBand,
        SummaryBand,
        PageFooterBand,
        Memo,
        Chart,
        Axis,
        Series,
        CrossTab,
        Variable
    };

    CFrObject(enKind kind, std::string name);

    enKind GetKind() const { return m_Kind; }
    static std::string KindToString(enKind kind);
    // False for a text that names no kind.
    static bool StringToKind(const std::string& text, enKind& kind);
    static bool IsBand(enKind kind) { return kind >= TitleBand && kind <= PageFooterBand; }
    // Whether a parent of this kind may hold a child of that kind.
    static bool CanHold(enKind parent, enKind child);
    // "#RRGGBB" (hexadecimal): the form of a Color property.
    static bool IsColor(const std::string& text);
    // The properties an object of the kind may have (Name first).
    static const std::vector<std::string>& PropertyNames(enKind kind);

    const std::string& GetName() const { return m_Name; }
    void SetName(const std::string& name) { m_Name = name; }
    // "Memo \"MV A1\"": how descriptions name the object.
    std::string Describe() const;

    bool Has(const std::string& key) const;
    // The text of a property, or fallback when it is not set.
    std::string Get(const std::string& key, const std::string& fallback = "") const;
    void Set(const std::string& key, const std::string& value);
    void Remove(const std::string& key);
    const std::vector<std::pair<std::string, std::string>>& GetProperties() const { return m_Props; }

    // A number in [minimum, maximum]; fallback when the property is not set.
    double GetNumber(const std::string& key, double fallback, double minimum, double maximum) const;
    void SetNumber(const std::string& key, double value);
    bool GetBool(const std::string& key, bool fallback) const;
    void SetBool(const std::string& key, bool value) { Set(key, value ? "1" : "0"); }

    // Geometry in millimetres (Left/Top relative to the parent).
    double GetLeft() const { return GetNumber("Left", 0.0, -2000.0, 2000.0); }
    double GetTop() const { return GetNumber("Top", 0.0, -2000.0, 2000.0); }
    double GetWidth() const;
    double GetHeight() const;

    CFrObject* GetParent() const { return m_Parent; }
    const std::vector<std::unique_ptr<CFrObject>>& GetChildren() const { return m_Children; }
    // Appends (or inserts before index) a child the kind may hold; throws otherwise.
    CFrObject* AddChild(std::unique_ptr<CFrObject> child, int index = -1);
    std::unique_ptr<CFrObject> TakeChild(const CFrObject* child);
    int IndexOf(const CFrObject* child) const;
    // The object of that name in this subtree, or null. Variables have names
    // of their own and are not found here.
    CFrObject* Find(const std::string& name);
    // The variable of that name among the children, or null.
    CFrObject* FindVariable(const std::string& name) const;
    std::unique_ptr<CFrObject> Clone() const;

    // Checks every property of the subtree: known names, numbers in range,
    // switches 0 or 1, known alignments; throws CExcReport naming the object.
    void Validate() const;

    // Same kind, name, properties (in order) and children.
    bool operator==(const CFrObject& other) const;

private:
    enKind m_Kind;
    std::string m_Name;
    std::vector<std::pair<std::string, std::string>> m_Props;
    std::vector<std::unique_ptr<CFrObject>> m_Children;
    CFrObject* m_Parent = nullptr;
};
