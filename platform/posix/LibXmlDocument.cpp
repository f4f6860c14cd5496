// XML documents parsed with libxml2: no external entities, no DTD loading, no network.
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>

#include "platform/Log.h"
#include "platform/Text.h"
#include "platform/Xml.h"

namespace platform {
namespace {

// Turns XML text or a file into a tree of XmlElement values, and such a tree back into UTF-8 text
// or a file. Both ways of reading end in ParseBytes, which lets libxml2 build its own tree, copies
// it with Convert and frees it, so nothing handed out points into libxml2 memory. Writing runs the
// other way: Build makes libxml2 nodes, FormatXmlDocument dumps them to a string, and
// SaveXmlDocument writes that string to a new file and renames it over the target. Strings are
// UTF-16 in the element tree and UTF-8 on the libxml2 side.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// libxml2 can hand out null for something absent or empty; it reads as an empty string here, so
// callers pass names, URIs and values on unchecked.
std::u16string FromXml(const xmlChar* text) {
    if (text == nullptr) {
        return {};
    }
    return Utf8ToUtf16(reinterpret_cast<const char*>(text));
}

// libxml2 keeps the prefix apart from the local name, so the two are joined again: xml:lang
// arrives as "xml" and "lang" and leaves as "xml:lang".
std::u16string QualifiedName(const xmlAttr* attribute) {
    std::u16string name;
    if (attribute->ns != nullptr && attribute->ns->prefix != nullptr) {
        name = FromXml(attribute->ns->prefix);
        name += u':';
    }
    return name + FromXml(attribute->name);
}

// A document type declaration stops the parse: the hooks run before anything of the DTD is read or fetched.
void RefuseDoctype(void* userData, const xmlChar* /*name*/, const xmlChar* /*externalId*/,
                   const xmlChar* /*systemId*/) {
    // A new parser context is its own SAX user data, and its _private leads back to the doctype
    // flag in ParseBytes.
    auto* context = static_cast<xmlParserCtxtPtr>(userData);
    *static_cast<bool*>(context->_private) = true;
    xmlStopParser(context);
}

// Recurses once per nesting level. Text and CDATA pieces are joined into one string, so
// <a>x<b/>y</a> gives the text "xy" and one child b, without b's place in the text; comments and
// processing instructions are skipped.
XmlElement Convert(const xmlNode* node) {
    XmlElement element;
    element.name = FromXml(node->name);
    if (node->ns != nullptr) {
        element.namespaceUri = FromXml(node->ns->href);
    }
    for (const xmlAttr* attribute = node->properties; attribute != nullptr; attribute = attribute->next) {
        // An attribute's value is a list of nodes; this call joins them, with entities replaced,
        // into a new string that the caller must free.
        xmlChar* value = xmlNodeListGetString(node->doc, attribute->children, 1);
        element.attributes.emplace_back(QualifiedName(attribute), FromXml(value));
        xmlFree(value);
    }
    for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
        if (child->type == XML_ELEMENT_NODE) {
            element.children.push_back(Convert(child));
        } else if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
            element.text += FromXml(child->content);
        }
    }
    return element;
}

class LibXmlDocument : public XmlDocument {
public:
    LibXmlDocument() {
        static std::once_flag once;
        // The parser setup is global to libxml2: the first document made does it, and threads
        // constructing others meanwhile wait until it is done.
        std::call_once(once, [] { xmlInitParser(); });
    }

    bool Parse(std::u16string_view text) override {
        const std::string utf8 = Utf16ToUtf8(text);
        // The text is already converted, so the explicit encoding overrides a declaration such as
        // encoding="UTF-16" inside it. Load passes null instead and leaves the detection to
        // libxml2.
        return ParseBytes(utf8, "UTF-8");
    }

    bool Load(const std::filesystem::path& path) override {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            LogOsError("open", errno, path.string());
            // A failed load also drops the tree of an earlier successful parse, as ParseBytes
            // does, so Root() never shows stale content.
            m_root.reset();
            m_error = u"cannot read " + Utf8ToUtf16(path.string());
            return false;
        }
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return ParseBytes(bytes, nullptr);
    }

    // Null until a parse succeeds and after one fails. The pointer belongs to this object and dies
    // with the next Parse or Load.
    const XmlElement* Root() const override { return m_root.get(); }
    std::u16string Error() const override { return m_error; }

private:
    bool ParseBytes(const std::string& bytes, const char* encoding) {
        m_root.reset();
        m_error.clear();
        xmlParserCtxtPtr context = xmlNewParserCtxt();
        if (context == nullptr) {
            m_error = u"out of memory";
            return false;
        }
        bool doctype = false;
        context->_private = &doctype;
        // The handler table belongs to this context, so the replaced hooks affect no other parse.
        context->sax->internalSubset = RefuseDoctype;
        context->sax->externalSubset = RefuseDoctype;
        xmlDocPtr doc = xmlCtxtReadMemory(context, bytes.data(), static_cast<int>(bytes.size()), nullptr,
                                          encoding, kParseOptions);
        bool ok = doc != nullptr && context->wellFormed != 0 && !doctype;
        // Tested first, so that a refused declaration gets its own message rather than whatever
        // error the stopped parse left behind.
        if (doctype) {
            m_error = u"a document type declaration is not accepted";
        } else if (!ok) {
            const xmlError* error = xmlCtxtGetLastError(context);
            m_error = error != nullptr && error->message != nullptr ? Utf8ToUtf16(error->message)
                                                                    : u"not well-formed";
            // libxml2 ends its messages with a newline, which would break up a line that quotes
            // them.
            while (!m_error.empty() && (m_error.back() == u'\n' || m_error.back() == u' ')) {
                m_error.pop_back();
            }
        } else {
            const xmlNode* root = xmlDocGetRootElement(doc);
            if (root == nullptr) {
                ok = false;
                m_error = u"no root element";
            } else {
                m_root = std::make_unique<XmlElement>(Convert(root));
            }
        }
        // Freeing the context does not free the document, so each needs its own call. The error
        // message lives in the context and has to be copied before this point.
        if (doc != nullptr) {
            xmlFreeDoc(doc);
        }
        xmlFreeParserCtxt(context);
        return ok;
    }

    std::unique_ptr<XmlElement> m_root;
    std::u16string m_error;
};

// Returns a subtree not yet attached to anything, which the caller must attach or free. On failure
// it frees what it built and returns null, so a failure deep down unwinds through each level
// without leaking.
xmlNodePtr Build(xmlDocPtr doc, const XmlElement& element) {
    const std::string name = Utf16ToUtf8(element.name);
    xmlNodePtr node = xmlNewDocNode(doc, nullptr, reinterpret_cast<const xmlChar*>(name.c_str()), nullptr);
    if (node == nullptr) {
        return nullptr;
    }
    for (const auto& [attributeName, value] : element.attributes) {
        const std::string key = Utf16ToUtf8(attributeName);
        const std::string text = Utf16ToUtf8(value);
        // xmlNewProp escapes the value itself.
        if (xmlNewProp(node, reinterpret_cast<const xmlChar*>(key.c_str()),
                       reinterpret_cast<const xmlChar*>(text.c_str())) == nullptr) {
            xmlFreeNode(node);
            return nullptr;
        }
    }
    if (!element.text.empty()) {
        const std::string text = Utf16ToUtf8(element.text);
        // The node holds the raw text; escaping happens at the dump, where "a & b" becomes "a
        // &amp; b".
        xmlNodePtr textNode = xmlNewDocTextLen(doc, reinterpret_cast<const xmlChar*>(text.data()),
                                               static_cast<int>(text.size()));
        if (textNode == nullptr || xmlAddChild(node, textNode) == nullptr) {
            // xmlFreeNode ignores null, so this branch serves both a node that was not made and
            // one that could not be attached.
            xmlFreeNode(textNode);
            xmlFreeNode(node);
            return nullptr;
        }
    }
    for (const XmlElement& child : element.children) {
        xmlNodePtr childNode = Build(doc, child);
        if (childNode == nullptr || xmlAddChild(node, childNode) == nullptr) {
            xmlFreeNode(childNode);
            xmlFreeNode(node);
            return nullptr;
        }
    }
    return node;
}

}  // namespace

std::unique_ptr<XmlDocument> CreateXmlDocument() {
    return std::make_unique<LibXmlDocument>();
}

// An empty result means failure; SaveXmlDocument relies on that to leave the target alone.
std::string FormatXmlDocument(const XmlElement& root) {
    std::string out;
    xmlDocPtr doc = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
    if (doc == nullptr) {
        return out;
    }
    xmlNodePtr node = Build(doc, root);
    if (node != nullptr) {
        // From here the document owns the nodes, and xmlFreeDoc releases them with it.
        xmlDocSetRootElement(doc, node);
        xmlChar* buffer = nullptr;
        int size = 0;
        xmlDocDumpFormatMemoryEnc(doc, &buffer, &size, "UTF-8", 1);
        if (buffer != nullptr) {
            out.assign(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(size));
            xmlFree(buffer);
        }
    }
    xmlFreeDoc(doc);
    return out;
}

bool SaveXmlDocument(const XmlElement& root, const std::filesystem::path& path) {
    const std::string text = FormatXmlDocument(root);
    if (text.empty()) {
        return false;
    }
    // The temporary file is made new (mkstemp: O_CREAT|O_EXCL, so a planted file or symlink of that name is
    // never written through) beside the target and renamed over it, which replaces a symlink at the target
    // instead of following it.
    std::string temporary = path.string() + ".XXXXXX";
    // mkstemp replaces the X's in place, so the string then holds the real name used by the
    // messages, unlink and rename.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        LogOsError("mkstemp", errno, temporary);
        return false;
    }
    ::fchmod(fd, 0644);  // mkstemp makes 0600; the documents are for every user to read
    std::size_t written = 0;
    // A write may take only part of the data: if 4096 of 10000 bytes go out, the next round starts
    // at offset 4096 with 5904 left.
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            LogOsError("write", errno, temporary);
            ::close(fd);
            ::unlink(temporary.c_str());
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    // Some file systems report a failed write only at close, so the result is checked before the
    // old document is replaced.
    if (::close(fd) != 0) {
        LogOsError("close", errno, temporary);
        ::unlink(temporary.c_str());
        return false;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        LogOsError("rename", errno, path.string());
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace platform
