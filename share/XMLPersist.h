#pragma once

#include "CXMLArchive.h"

#include <string>
#include <utility>
#include <vector>

// The save and load patterns that every persistent class follows.
//
// A class saves itself as one element named after the class ("PropertyX")
// with one child element per member, lists as a container element with a
// "Size" attribute holding its items:
//
//     void CPropX::Save(CXMLArchive& ar) const
//     {
//         ar.BeginElement("PropertyX");
//         XMLSaveValue(ar, "Speed", m_speed);
//         XMLSaveValueList(ar, "Doses", "Dose", m_doses);
//         ar.BeginElement("Wells").AddAttribute("Size").WriteValue(static_cast<int>(m_wells.size()));
//         for (const CWell& well : m_wells)
//             well.Save(ar);                 // writes its own <Well>...</Well>
//         ar.EndElement();
//         ar.EndElement();
//     }
//
// and loads itself with the standard load loop: step through the tags until
// its own end tag, read the children it knows, ignore the rest. Known
// children may come in any order; unknown ones are skipped; on malformed
// input the loop ends early and members not yet read keep their values.
//
//     void CPropX::Load(CXMLArchive& ar)
//     {
//         XMLLoadElement(ar, "PropertyX", [&](const std::string& name) {
//             if (name == "Speed")
//                 ar.ReadValue(m_speed);
//             else if (name == "Doses")
//                 XMLLoadValueList(ar, m_doses);
//             else if (name == "Wells")
//                 XMLLoadList(ar, [&](int) {
//                     CWell well;
//                     well.Load(ar);             // the reader is on <Well>
//                     m_wells.push_back(well);
//                 });
//         });
//     }
//
// Load may be called with the reader on the class's own start tag (from the
// parent's loop) or before it (at the top of a document); both work because
// the loop stops at the own end tag, not at a depth.

// Writes <name>value</name>.
template <class T> void XMLSaveValue(CXMLArchive& ar, const std::string& name, const T& value)
{
    ar.BeginElement(name).WriteValue(value).EndElement();
}

// Writes <container Size="n"><item>v0</item>...</container>.
template <class T>
void XMLSaveValueList(CXMLArchive& ar, const std::string& container, const std::string& item,
                      const std::vector<T>& values)
{
    ar.BeginElement(container).AddAttribute("Size").WriteValue(static_cast<int>(values.size()));
    for (const T& value : values)
        XMLSaveValue(ar, item, value);
    ar.EndElement();
}

// The standard load loop. Calls onChild(name) for every start tag up to the
// end tag named `element`, with the reader on that start tag; returns true
// when the end tag was reached, false when the input ended or was malformed.
// When the reader already stands on an empty element <element/> there is
// nothing to read and it returns true at once.
template <class OnChild> bool XMLLoadElement(CXMLArchive& ar, const std::string& element, OnChild&& onChild)
{
    if (!ar.IsEndTag() && ar.IsEmptyElement() && ar.GetName() == element)
        return true;
    while (ar.Next()) {
        if (ar.IsEndTag()) {
            if (ar.GetName() == element)
                return true;
            continue;
        }
        onChild(ar.GetName());
    }
    return false;
}

// Reads the list container the reader stands on: its "Size" attribute, then
// for each item one Next() onto the item's start tag and onItem(index).
// onItem reads the item (ReadValue, or a record's Load). Returns true when
// all items were read. False when the container has no "Size" (not a list),
// when the input or the container ended early, or when the size is
// impossible (negative, or more than the rest of the input could hold); in
// that case the archive is in error and the whole load ends, so a corrupt
// size never drives an allocation.
template <class OnItem> bool XMLLoadList(CXMLArchive& ar, OnItem&& onItem)
{
    int size = 0;
    if (!ar.ReadListSize(size))
        return false;
    for (int i = 0; i < size; ++i) {
        if (!ar.Next() || ar.IsEndTag())
            return false;
        onItem(i);
    }
    return true;
}

// Reads a list of values of one kind (<Doses Size="2"><Dose>1</Dose>...).
// `values` is replaced only when the whole list was read; an item whose text
// does not read as T becomes T{}.
template <class T> bool XMLLoadValueList(CXMLArchive& ar, std::vector<T>& values)
{
    std::vector<T> items;
    const bool complete = XMLLoadList(ar, [&](int) {
        T item{};
        ar.ReadValue(item);
        items.push_back(std::move(item));
    });
    if (complete)
        values = std::move(items);
    return complete;
}

// Reads a list of values of one kind, keeping only the items named `item`
// whose text reads as T: `values` is cleared first and gets those in order.
template <class T> void XMLLoadNamedValues(CXMLArchive& ar, const char* item, std::vector<T>& values)
{
    values.clear();
    XMLLoadList(ar, [&](int) {
        T value{};
        if (ar.GetName() == item && ar.ReadValue(value))
            values.push_back(value);
    });
}
