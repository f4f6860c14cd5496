// XML documents: tree, namespaces, references, and refusal of documents that are not well-formed.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "platform/Text.h"
#include "platform/Xml.h"

namespace {

// Exercises reading and writing of XML through a document object and a plain element tree. Parse
// and Load fill the document; on success Root gives the tree, on refusal Root is null and Error
// holds a message. Writing goes the other way: a tree built by hand is formatted or saved, then
// loaded again and compared. Tests that touch the disk put the process id into their names, so
// parallel runs do not collide.
TEST(XmlDocument, ParsesElementsAttributesNamespacesAndReferences) {
    auto doc = platform::CreateXmlDocument();
    ASSERT_TRUE(
        doc->Parse(u"<?xml version='1.0' ?><r xmlns='urn:a' xmlns:x='urn:x' x:k=\"v\" n='1'>"
                   u"<c>a&amp;b&lt;&#x41;</c><c><![CDATA[<raw>]]></c><d/></r>"))
        << platform::Utf16ToUtf8(doc->Error());
    const platform::XmlElement* root = doc->Root();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->name, u"r");
    EXPECT_EQ(root->namespaceUri, u"urn:a");
    // Attributes are looked up by their name as written, prefix included.
    EXPECT_EQ(root->Attribute(u"x:k"), u"v");
    EXPECT_EQ(root->Attribute(u"n"), u"1");
    // Namespace declarations are used up by the parser and do not appear among the attributes.
    EXPECT_FALSE(root->HasAttribute(u"xmlns"));
    ASSERT_EQ(root->children.size(), 3u);
    // References are resolved in the text: &#x41; is the letter A, giving a&b<A.
    EXPECT_EQ(root->children[0].text, u"a&b<A");
    EXPECT_EQ(root->children[1].text, u"<raw>");
    // The element has no xmlns of its own and inherits the default namespace from r.
    EXPECT_EQ(root->Child(u"d")->namespaceUri, u"urn:a");
    EXPECT_EQ(root->Child(u"missing"), nullptr);
}

TEST(XmlDocument, RefusesDocumentsThatAreNotWellFormed) {
    // In order: no root, an unclosed element, a wrong end tag, a repeated attribute, an undefined
    // entity, two roots, and a control character that XML 1.0 forbids.
    const char16_t* cases[] = {
        u"", u"<a>", u"<a></b>", u"<a x='1' x='2'/>", u"<a>&unknown;</a>", u"<a/><b/>", u"<a>\u0001</a>",
    };
    for (const char16_t* text : cases) {
        auto doc = platform::CreateXmlDocument();
        EXPECT_FALSE(doc->Parse(text)) << platform::Utf16ToUtf8(text);
        EXPECT_EQ(doc->Root(), nullptr);
        EXPECT_FALSE(doc->Error().empty());
    }
}

TEST(XmlDocument, DoesNotLoadExternalEntities) {
    auto doc = platform::CreateXmlDocument();
    // An external entity is neither fetched nor expanded: its reference stays out of the text.
    const bool parsed = doc->Parse(u"<!DOCTYPE a [<!ENTITY e SYSTEM 'file:///etc/passwd'>]><a>x&e;y</a>");
    // Refusing the document is accepted as well; only a successful parse has text to check.
    if (parsed) {
        EXPECT_EQ(doc->Root()->text, u"xy");
    }
}

TEST(XmlDocument, RefusesEveryDocumentTypeDeclaration) {
    // The entities in the last case grow tenfold per level: b has 10 characters, c 100, d 1000, e
    // 10000. With e used in the attribute and in the text, expansion would yield 20000 characters.
    const char16_t* cases[] = {
        u"<!DOCTYPE a><a/>",
        u"<!DOCTYPE a SYSTEM 'http://127.0.0.1:9/a.dtd'><a/>",
        u"<!DOCTYPE a [<!ENTITY b 'bbbbbbbbbb'><!ENTITY c '&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;'>"
        u"<!ENTITY d '&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;'><!ENTITY e '&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;'>]>"
        u"<a x='&e;'>&e;</a>",
    };
    for (const char16_t* text : cases) {
        auto doc = platform::CreateXmlDocument();
        EXPECT_FALSE(doc->Parse(text)) << platform::Utf16ToUtf8(text);
        EXPECT_EQ(doc->Root(), nullptr);
        // The exact message shows that the declaration itself was the reason, not something inside
        // it or a failed fetch.
        EXPECT_EQ(doc->Error(), u"a document type declaration is not accepted");
    }
}

TEST(XmlDocument, WritesATreeThatReadsBackTheSame) {
    platform::XmlElement root;
    root.name = u"Language";
    // Holds both kinds of quote and the markup characters, so the value survives only if the
    // writer escapes it.
    root.attributes = {{u"id", u"x0409"}, {u"quote", u"a\"b'c<&>\u00e9"}};
    platform::XmlElement name;
    name.name = u"Name";
    name.text = u"D\u00e9faut & <more>";
    platform::XmlElement str;
    str.name = u"Str";
    // A parser turns a raw line break in an attribute into a space, so the break reads back only
    // if it is written as a character reference. The empty value must come back as a present
    // attribute.
    str.attributes = {{u"ID", u"1"}, {u"Eng", u"line\nbreak"}, {u"Foreign", u""}};
    root.children = {name, str};

    const std::string text = platform::FormatXmlDocument(root);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << text;
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("trw_xml_write_" + std::to_string(::getpid()) + ".xml");
    ASSERT_TRUE(platform::SaveXmlDocument(root, path));
    auto doc = platform::CreateXmlDocument();
    ASSERT_TRUE(doc->Load(path)) << platform::Utf16ToUtf8(doc->Error());
    // The reference points into the document's own tree, so doc has to outlive it.
    const platform::XmlElement& back = *doc->Root();
    EXPECT_EQ(back.attributes, root.attributes);
    ASSERT_EQ(back.children.size(), 2u);
    EXPECT_EQ(back.children[0].text, name.text);
    EXPECT_EQ(back.children[1].attributes, str.attributes);
    std::filesystem::remove(path);

    EXPECT_FALSE(platform::SaveXmlDocument(root, "/nonexistent/dir/file.xml"));
}

TEST(XmlDocument, SavingReplacesASymlinkAtTheTargetAndNeverWritesThroughIt) {
    // A folder another user may write (the language folder a translator shares): a symlink planted at the
    // document's name must not make the save write the file it points at.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("trw_xml_link_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        std::ofstream(dir / "victim") << "untouched";
    }
    std::filesystem::create_symlink(dir / "victim", dir / "def.xml");
    platform::XmlElement root;
    root.name = u"Language";
    ASSERT_TRUE(platform::SaveXmlDocument(root, dir / "def.xml"));
    // symlink_status looks at the link itself. Following it would report the victim, a regular
    // file, and the check would pass even with the link still in place.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(dir / "def.xml")));
    std::ifstream victim(dir / "victim");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victim), {}), "untouched");
    EXPECT_EQ(std::filesystem::status(dir / "def.xml").permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0644));
    // Nothing but the document and the victim: the temporary file was renamed into place.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 2);
    std::filesystem::remove_all(dir);
}

TEST(XmlDocument, LoadsAFileInItsDeclaredEncodingAndReportsAMissingOne) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("trw_xml_test_" + std::to_string(::getpid()) + ".xml");
    {
        // The enclosing block closes the stream, so the bytes are on file before Load opens it.
        std::ofstream out(path, std::ios::binary);
        // A lone E9 followed by < is not valid UTF-8, so the text comes out right only if the
        // declared encoding is honoured.
        out << "<?xml version='1.0' encoding='ISO-8859-1'?><t>caf\xE9</t>";
    }
    auto doc = platform::CreateXmlDocument();
    ASSERT_TRUE(doc->Load(path)) << platform::Utf16ToUtf8(doc->Error());
    EXPECT_EQ(doc->Root()->text, u"caf\u00E9");
    std::filesystem::remove(path);

    // The same document object is used again: a failed Load must also drop the tree of the earlier
    // success.
    EXPECT_FALSE(doc->Load("/nonexistent/dir/file.xml"));
    EXPECT_EQ(doc->Root(), nullptr);
    EXPECT_FALSE(doc->Error().empty());
}

}  // namespace
