// XML documents: the look-ups of a parsed element.
#include "platform/Xml.h"

namespace platform {

// Finds children and attributes by linear search with exact, case-sensitive comparison, the first
// match winning; a returned child still belongs to this element.
const XmlElement* XmlElement::Child(std::u16string_view childName) const {
    for (const XmlElement& child : children) {
        if (child.name == childName) {
            return &child;
        }
    }
    return nullptr;
}

std::u16string XmlElement::Attribute(std::u16string_view qualifiedName) const {
    for (const auto& [attributeName, value] : attributes) {
        if (attributeName == qualifiedName) {
            return value;
        }
    }
    return {};
}

// Tells a missing attribute from one whose value is empty, since Attribute returns an empty string
// for both.
bool XmlElement::HasAttribute(std::u16string_view qualifiedName) const {
    for (const auto& attribute : attributes) {
        if (attribute.first == qualifiedName) {
            return true;
        }
    }
    return false;
}

}  // namespace platform
