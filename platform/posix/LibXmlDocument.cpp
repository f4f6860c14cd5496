// XML documents parsed with libxml2: no external entities, no DTD loading, no network.
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>

#include "platform/Log.h"
#include "platform/Text.h"
#include "platform/Xml.h"

namespace platform {
namespace {

constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

std::u16string FromXml(const xmlChar* text) {
    if (text == nullptr) {
        return {};
    }
    return Utf8ToUtf16(reinterpret_cast<const char*>(text));
}

std::u16string QualifiedName(const xmlAttr* attribute) {
    std::u16string name;
    if (attribute->ns != nullptr && attribute->ns->prefix != nullptr) {
        name = FromXml(attribute->ns->prefix);
        name += u':';
    }
    return name + FromXml(attribute->name);
}

XmlElement Convert(const xmlNode* node) {
    XmlElement element;
    element.name = FromXml(node->name);
    if (node->ns != nullptr) {
        element.namespaceUri = FromXml(node->ns->href);
    }
    for (const xmlAttr* attribute = node->properties; attribute != nullptr; attribute = attribute->next) {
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
        std::call_once(once, [] { xmlInitParser(); });
    }

    bool Parse(std::u16string_view text) override {
        const std::string utf8 = Utf16ToUtf8(text);
        return ParseBytes(utf8, "UTF-8");
    }

    bool Load(const std::filesystem::path& path) override {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            LogOsError("open", errno, path.string());
            m_root.reset();
            m_error = u"cannot read " + Utf8ToUtf16(path.string());
            return false;
        }
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return ParseBytes(bytes, nullptr);
    }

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
        xmlDocPtr doc = xmlCtxtReadMemory(context, bytes.data(), static_cast<int>(bytes.size()), nullptr,
                                          encoding, kParseOptions);
        bool ok = doc != nullptr && context->wellFormed != 0;
        if (!ok) {
            const xmlError* error = xmlCtxtGetLastError(context);
            m_error = error != nullptr && error->message != nullptr ? Utf8ToUtf16(error->message)
                                                                    : u"not well-formed";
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
        if (doc != nullptr) {
            xmlFreeDoc(doc);
        }
        xmlFreeParserCtxt(context);
        return ok;
    }

    std::unique_ptr<XmlElement> m_root;
    std::u16string m_error;
};

}  // namespace

std::unique_ptr<XmlDocument> CreateXmlDocument() {
    return std::make_unique<LibXmlDocument>();
}

}  // namespace platform
