// A small cursor over one XML document, on the platform's element tree.
#include "shell/XML.h"

namespace setup {

// Follows the child indexes down from the document element: an empty path is that element itself,
// {2, 0} the first child of its third child. Indexes are not checked, which holds because elements
// are only appended while a document is open. Positions are kept as paths because appending can
// move a children vector's elements and leave pointers to them dangling.
platform::XmlElement* CXML::At(const Path& path) {
    if (!m_document) {
        return nullptr;
    }
    platform::XmlElement* element = &*m_document;
    for (std::size_t index : path) {
        element = &element->children[index];
    }
    return element;
}

const platform::XmlElement* CXML::At(const Path& path) const {
    return const_cast<CXML*>(this)->At(path);
}

const platform::XmlElement* CXML::Current() const {
    return m_current ? At(*m_current) : nullptr;
}

void CXML::Reset() {
    m_document.reset();
    m_root.reset();
    m_current.reset();
}

bool CXML::OpenDocument(const std::filesystem::path& path, std::u16string_view rootName, bool create) {
    Reset();
    m_loadError.clear();
    auto parser = platform::CreateXmlDocument();
    if (!path.empty() && parser->Load(path)) {
        m_document = *parser->Root();
    } else {
        // The two failures stay apart for LoadError: no path given, or the parser's own reason.
        // With create set the text remains although the call goes on to succeed.
        m_loadError = path.empty() ? u"no file" : parser->Error();
        if (!create) {
            return false;
        }
        m_document = platform::XmlElement{};
        m_document->name = std::u16string(rootName);
    }
    if (m_document->name == rootName) {
        m_root = Path{};
        m_current = Path{};
        return true;
    }
    for (std::size_t i = 0; i < m_document->children.size(); ++i) {
        if (m_document->children[i].name == rootName) {
            m_root = Path{i};
            m_current = Path{i};
            return true;
        }
    }
    // The document that was read stays in memory here without root or cursor, and LoadError is
    // empty, which tells a missing root element from an unreadable file.
    if (!create) {
        return false;
    }
    // The element goes below the document element and becomes root and current.
    m_current = Path{};
    // AddElement appends to the current element, so the cursor had to be put on the document
    // element first. If that has three children, the new root's path is {3}.
    if (!AddElement(rootName, true)) {
        return false;
    }
    m_root = m_current;
    return true;
}

void CXML::NewDocument(std::u16string_view rootName) {
    OpenDocument({}, rootName, true);
}

bool CXML::SaveDocument(const std::filesystem::path& path) {
    const bool saved = m_document && platform::SaveXmlDocument(*m_document, path);
    // The document is dropped even when writing failed, so a caller cannot simply try again.
    Reset();
    return saved;
}

bool CXML::FindChild(std::u16string_view name) {
    const platform::XmlElement* current = Current();
    if (current == nullptr) {
        return false;
    }
    for (std::size_t i = 0; i < current->children.size(); ++i) {
        if (current->children[i].name == name) {
            // The cursor moves only on a match; a failed search leaves it where it was.
            m_current->push_back(i);
            return true;
        }
    }
    return false;
}

bool CXML::NextSibling(std::u16string_view name) {
    const platform::XmlElement* current = Current();
    if (current == nullptr) {
        return false;
    }
    // This lets one call drive a whole loop: from the parent the first call enters the first
    // match, later calls step along its siblings. After the last one the cursor stays on it, so Up
    // is needed to return to the parent.
    if (current->name != name) {
        return FindChild(name);
    }
    if (m_current->empty()) {
        return false;  // the document element has no siblings
    }
    Path parentPath(m_current->begin(), m_current->end() - 1);
    const platform::XmlElement* parent = At(parentPath);
    for (std::size_t i = m_current->back() + 1; i < parent->children.size(); ++i) {
        if (parent->children[i].name == name) {
            m_current->back() = i;
            return true;
        }
    }
    return false;
}

bool CXML::Up() {
    // The paths are compared by value. With the root at {1}, Up goes from {1, 4} to {1} and then
    // gives false.
    if (!m_current || m_current == m_root || m_current->empty()) {
        return false;
    }
    m_current->pop_back();
    return true;
}

std::u16string CXML::GetAttribute(std::u16string_view name) const {
    const platform::XmlElement* current = Current();
    if (current == nullptr) {
        return {};
    }
    // Asking for presence first lets an attribute with empty text count as found, so it hides a
    // child element of the same name.
    if (current->HasAttribute(name)) {
        return current->Attribute(name);
    }
    if (const platform::XmlElement* child = current->Child(name); child != nullptr) {
        return child->text;
    }
    return {};
}

void CXML::SetAttribute(std::u16string_view name, std::u16string_view text) {
    platform::XmlElement* current = m_current ? At(*m_current) : nullptr;
    if (current == nullptr) {
        return;
    }
    // An existing attribute is overwritten in place, so this adds no second one of that name. A
    // child element of the name is left alone, but GetAttribute prefers the attribute from then
    // on.
    for (auto& [attributeName, value] : current->attributes) {
        if (attributeName == name) {
            value = std::u16string(text);
            return;
        }
    }
    current->attributes.emplace_back(std::u16string(name), std::u16string(text));
}

bool CXML::AddElement(std::u16string_view name, bool moveInto) {
    platform::XmlElement element;
    element.name = std::u16string(name);
    // A copy, so the cursor stays put unless moveInto is set.
    std::optional<Path> parentPath = m_current ? m_current : m_root;
    if (!parentPath) {
        // A document without a root, as a failed OpenDocument can leave it, is not replaced.
        if (m_document) {
            return false;
        }
        m_document = std::move(element);
        m_root = Path{};
        if (moveInto) {
            m_current = Path{};
        }
        return true;
    }
    platform::XmlElement* parent = At(*parentPath);
    parent->children.push_back(std::move(element));
    if (moveInto) {
        parentPath->push_back(parent->children.size() - 1);
        m_current = parentPath;
    }
    return true;
}

// The cursor does not move, so calls in a row add siblings. Unlike AddElement, it does not fall
// back to the root.
bool CXML::AddTextElement(std::u16string_view name, std::u16string_view text) {
    platform::XmlElement* current = m_current ? At(*m_current) : nullptr;
    if (current == nullptr) {
        return false;
    }
    platform::XmlElement element;
    element.name = std::u16string(name);
    element.text = std::u16string(text);
    current->children.push_back(std::move(element));
    return true;
}

}  // namespace setup
