#pragma once

#include <memory>
#include <string>

#include <QByteArray>

#include "CFrObject.h"

// The template file (".fr3"): an XML document of the program's own schema,
// UTF-8 on disk. The root element "CorvaneReport" (attribute "Version") holds
// one element per object, named after its kind; the object's name and
// properties are attributes:
//
//   <CorvaneReport Version="1" Name="Report">
//     <Page Name="Page1" Width="210" Height="297" Margin="15">
//       <TitleBand Name="Title" Height="30">
//         <Memo Name="Compound" Top="0" Width="180" Height="8" Bold="1" Text="[Compound]"/>
//
// Reading checks the whole tree (CFrObject::Validate); any fault throws
// CExcReport naming the file or element. Texts inside are Windows-1252.
class CFrTemplateFile
{
public:
    // Templates are small; anything larger is not one.
    static constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;

    static std::unique_ptr<CFrObject> Read(const QByteArray& xml);
    static std::unique_ptr<CFrObject> Load(const std::string& path);
    static QByteArray Write(const CFrObject& report);
    // Writes the whole file or leaves the old one; throws CExcReport on failure.
    static void Save(const CFrObject& report, const std::string& path);
};
