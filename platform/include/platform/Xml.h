// XML documents: parsing a text or a file into a tree of elements.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

/// One element of a parsed document, with its attributes, its own text and its child elements.
struct XmlElement {
    std::u16string name;          ///< local name, without prefix
    std::u16string namespaceUri;  ///< namespace of the element; empty for none
    /// Attributes in document order by qualified name ("version", "xsi:schemaLocation"); namespace
    /// declarations are not attributes here (see namespaceUri).
    std::vector<std::pair<std::u16string, std::u16string>> attributes;
    std::u16string text;  ///< the element's own character data (entities and references resolved)
    std::vector<XmlElement> children;

    /// The first child element with that local name; nullptr when there is none.
    const XmlElement* Child(std::u16string_view childName) const;
    /// The attribute's value by qualified name; empty when it is missing.
    std::u16string Attribute(std::u16string_view qualifiedName) const;
    bool HasAttribute(std::u16string_view qualifiedName) const;
};

/// A parsed XML document. Parsing never loads external entities or DTDs and never touches the network: a
/// document with a document type declaration is refused as a whole (nothing the system reads uses one, and it
/// is where entity expansion and external loading come from).
class XmlDocument {
public:
    virtual ~XmlDocument() = default;

    /// Parses a complete document held in text. False (with Error() set) when it is not well-formed.
    virtual bool Parse(std::u16string_view text) = 0;
    /// Parses the file at path (encoding from its declaration). False when unreadable or not well-formed.
    virtual bool Load(const std::filesystem::path& path) = 0;
    /// The root element of the last successful parse; nullptr before one.
    virtual const XmlElement* Root() const = 0;
    /// What went wrong in the last failed parse.
    virtual std::u16string Error() const = 0;
};

std::unique_ptr<XmlDocument> CreateXmlDocument();

/// The element tree as a UTF-8 document with an XML declaration, one element a line, indented by two spaces;
/// attributes in their order. An element's text is written before its children.
std::string FormatXmlDocument(const XmlElement& root);

/// Writes FormatXmlDocument(root) to path, replacing an existing file as a whole (written beside it first,
/// then renamed over it). False, with nothing left behind, when the file cannot be written.
bool SaveXmlDocument(const XmlElement& root, const std::filesystem::path& path);

}  // namespace platform
