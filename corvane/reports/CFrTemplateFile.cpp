/*
 * Reads and writes report templates as XML. Read walks the element stream with a stack of open
 * objects: the root element becomes the Report object, and every nested element becomes a child of
 * the element that encloses it. The finished tree is then checked by Validate and for unique
 * names. Load bounds the file size before parsing and puts the path in front of any error. Write
 * emits the same shape Read accepts, so a saved tree loads back, and Save writes it through
 * QSaveFile.
 */
#include "CFrTemplateFile.h"

#include <set>

#include <QFile>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include "CExcReport.h"
#include "CodePage.h"
#include "QtText.h"

namespace {

std::string Where(const QXmlStreamReader& xml)
{
    // The reader's current line; for a fault found at a start element, this is that element's
    // line.
    return " (line " + std::to_string(xml.lineNumber()) + ")";
}

void CheckNames(const CFrObject& object, std::set<std::string>& names)
{
    // The prefix gives variables their own key space: a Variable and a Memo may both be called
    // "Title" (keys "variable Title" and "Title"), but two other objects sharing a name anywhere
    // in the tree are refused.
    const std::string key = (object.GetKind() == CFrObject::Variable ? "variable " : "") + object.GetName();
    if (!names.insert(key).second)
        throw CExcReport(object.Describe() + ": the name is used twice");
    for (const auto& child : object.GetChildren())
        CheckNames(*child, names);
}

void WriteObject(QXmlStreamWriter& xml, const CFrObject& object)
{
    // The layout mirrors what Read expects: the kind's name is the element, Name is written first,
    // then each property as an attribute.
    xml.writeStartElement(ToQString(CFrObject::KindToString(object.GetKind())));
    xml.writeAttribute(QStringLiteral("Name"), ToQString(object.GetName()));
    for (const auto& [key, value] : object.GetProperties())
        xml.writeAttribute(ToQString(key), ToQString(value));
    for (const auto& child : object.GetChildren())
        WriteObject(xml, *child);
    xml.writeEndElement();
}

} // namespace

std::unique_ptr<CFrObject> CFrTemplateFile::Read(const QByteArray& bytes)
{
    QXmlStreamReader xml(bytes);
    std::unique_ptr<CFrObject> root;
    // Stack of the objects whose elements are still open; its back is the parent of the next
    // element.
    std::vector<CFrObject*> open;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const std::string element = FromQString(xml.name().toString());
            if (!root) {
                if (element != "CorvaneReport")
                    throw CExcReport("Not a report template: the root element is \"" + element +
                                     "\", not \"CorvaneReport\"");
                // A missing Version is accepted like "1".
                const QString version = xml.attributes().value(QStringLiteral("Version")).toString();
                if (!version.isEmpty() && version != QStringLiteral("1"))
                    throw CExcReport("Report template version " + FromQString(version) + " is not supported");
                root = std::make_unique<CFrObject>(
                    CFrObject::Report,
                    FromQString(xml.attributes().value(QStringLiteral("Name")).toString()));
                if (root->GetName().empty())
                    root->SetName("Report");
                // Name and Version are handled apart; every other root attribute becomes a
                // property of the report.
                for (const QXmlStreamAttribute& a : xml.attributes())
                    if (a.name() != QStringLiteral("Name") && a.name() != QStringLiteral("Version"))
                        root->Set(FromQString(a.name().toString()), FromQString(a.value().toString()));
                open.push_back(root.get());
                continue;
            }
            CFrObject::enKind kind;
            // A second Report element below the root is refused like an unknown kind.
            if (!CFrObject::StringToKind(element, kind) || kind == CFrObject::Report)
                throw CExcReport("Unknown element \"" + element + "\"" + Where(xml));
            const std::string name = FromQString(xml.attributes().value(QStringLiteral("Name")).toString());
            auto object = std::make_unique<CFrObject>(kind, name);
            if (name.empty())
                throw CExcReport(element + " without a name" + Where(xml));
            for (const QXmlStreamAttribute& a : xml.attributes())
                if (a.name() != QStringLiteral("Name"))
                    object->Set(FromQString(a.name().toString()), FromQString(a.value().toString()));
            // The parent is the innermost open element, so the file's nesting decides the tree,
            // and CanHold limits it to allowed parent and child kinds.
            if (!CFrObject::CanHold(open.back()->GetKind(), kind))
                throw CExcReport(open.back()->Describe() + " cannot hold " + object->Describe() + Where(xml));
            open.push_back(open.back()->AddChild(std::move(object)));
        } else if (token == QXmlStreamReader::EndElement) {
            if (!open.empty())
                open.pop_back();
        } else if (token == QXmlStreamReader::Characters && !xml.isWhitespace()) {
            // All content must be in attributes, so any non-whitespace text between elements is an
            // error.
            throw CExcReport("Unexpected text in the report template" + Where(xml));
        }
    }
    // readNext stops the loop at the first error, so the error is checked only here, with the line
    // where parsing stopped.
    if (xml.hasError())
        throw CExcReport("The report template is not well-formed XML: " + FromQString(xml.errorString()) +
                         Where(xml));
    if (!root)
        throw CExcReport("The report template is empty");
    root->Validate();
    std::set<std::string> names;
    CheckNames(*root, names);
    return root;
}

std::unique_ptr<CFrObject> CFrTemplateFile::Load(const std::string& path)
{
    QFile file(ToQPath(path));
    if (!file.open(QIODevice::ReadOnly))
        throw CExcReport("Cannot open the report template " + PathText(path));
    // The size is checked before readAll, so an oversized file is never read into memory.
    if (file.size() > kMaxFileSize)
        throw CExcReport("The report template " + PathText(path) + " is too large");
    try {
        return Read(file.readAll());
    } catch (const CExcReport& e) {
        throw CExcReport(PathText(path) + ": " + e.GetDescription());
    }
}

QByteArray CFrTemplateFile::Write(const CFrObject& report)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("CorvaneReport"));
    // Read skips the Version and Name attributes when copying root attributes, so they do not come
    // back as properties.
    xml.writeAttribute(QStringLiteral("Version"), QStringLiteral("1"));
    xml.writeAttribute(QStringLiteral("Name"), ToQString(report.GetName()));
    for (const auto& [key, value] : report.GetProperties())
        xml.writeAttribute(ToQString(key), ToQString(value));
    for (const auto& child : report.GetChildren())
        WriteObject(xml, *child);
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}

void CFrTemplateFile::Save(const CFrObject& report, const std::string& path)
{
    QSaveFile file(ToQPath(path));
    if (!file.open(QIODevice::WriteOnly))
        throw CExcReport("Cannot write the report template " + PathText(path));
    const QByteArray bytes = Write(report);
    // A short write or a failed commit throws; without commit, QSaveFile discards its temporary
    // file and leaves any existing template as it was.
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw CExcReport("Cannot write the report template " + PathText(path));
}
