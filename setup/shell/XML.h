// A small cursor over one XML document: open or create it, walk and read elements, add and save.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Xml.h"

namespace setup {

/// The document lives in memory as an element tree (parsed by platform::XmlDocument, which refuses a document
/// type declaration and so never expands or fetches entities). The root is the element named at opening:
/// the document element or a child of it. The cursor (the current element) starts at the root.
class CXML {
public:
    /// Loads the file. If it cannot be read or is not well-formed: without create false, with create an empty
    /// document "<rootName></rootName>" instead. Then the root is the document element when it has the root
    /// name, else its first child of that name; missing, it is added when create is set, else false.
    bool OpenDocument(const std::filesystem::path& path, std::u16string_view rootName, bool create);
    /// A new document holding an empty root element.
    void NewDocument(std::u16string_view rootName);
    /// Writes the document to path (replacing a file there) and resets to no document. False when the file
    /// could not be written.
    bool SaveDocument(const std::filesystem::path& path);

    /// Moves to the first child element of the current element with that name.
    bool FindChild(std::u16string_view name);
    /// Moves to the next sibling element with that name; on an element of another name, FindChild (name).
    bool NextSibling(std::u16string_view name);
    /// Moves to the parent, unless the current element is the root.
    bool Up();

    /// The current element's attribute of that name; without one, the text of its first child element of that
    /// name; without either, empty text.
    std::u16string GetAttribute(std::u16string_view name) const;
    void SetAttribute(std::u16string_view name, std::u16string_view text);
    /// Appends a new element to the current element (to the root when there is no current one; it becomes the
    /// document element when there is no document yet); moveInto makes it current.
    bool AddElement(std::u16string_view name, bool moveInto);
    /// Appends an element holding the text to the current element.
    bool AddTextElement(std::u16string_view name, std::u16string_view text);

    /// The current element (nullptr when there is none), for reading.
    const platform::XmlElement* Current() const;
    /// Why the last OpenDocument failed to read the file; empty after a successful one.
    const std::u16string& LoadError() const { return m_loadError; }

private:
    using Path = std::vector<std::size_t>;  // child indexes from the document element
    platform::XmlElement* At(const Path& path);
    const platform::XmlElement* At(const Path& path) const;
    void Reset();

    std::optional<platform::XmlElement> m_document;  // the document element
    std::optional<Path> m_root;
    std::optional<Path> m_current;
    std::u16string m_loadError;
};

}  // namespace setup
