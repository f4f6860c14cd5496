// The language files shipped with the program: each has every text the program has, translated, on the
// English it translates, with the same inserts, and loads with its font.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "platform/Text.h"
#include "platform/Xml.h"
#include "shell/LanguageTable.h"

namespace setup {
namespace {

// Goes over each shipped file twice: first as raw XML against CLanguageTable::BuiltInTable(), then
// through CLanguageTable as a user of the table would load it. The raw pass collects the Str
// elements by id and strikes off each one a built-in text claims, so whatever is left over is an
// id the program does not have.
const std::filesystem::path kFolder = TRW_LANGUAGES_DIR;

/// The inserts a text has ("%1", "{%1}" counts as "%1").
std::multiset<std::u16string> Inserts(const std::u16string& text) {
    // A multiset, since a translation may reorder its inserts but not drop or repeat one: "%2 of
    // %1" equals "%1: %2", while "%1 %1" differs from "%1".
    std::multiset<std::u16string> found;
    // Writing i + 1 < size() keeps an empty text from wrapping below zero and lets a trailing "%"
    // count as no insert. Only one digit is taken, so "%10" counts as "%1".
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == u'%' && text[i + 1] >= u'1' && text[i + 1] <= u'9') found.insert(text.substr(i, 2));
    return found;
}

TEST(ShippedLanguagesTest, EveryTextIsTranslatedWithItsInserts) {
    for (const char* file : {"de.xml", "fr.xml"}) {
        SCOPED_TRACE(file);
        auto document = platform::CreateXmlDocument();
        // A failed ASSERT leaves the whole test, so the files after this one are then not checked.
        ASSERT_TRUE(document->Load(kFolder / file));
        std::map<int, std::pair<std::u16string, std::u16string>> texts;  // id: English, foreign
        for (const platform::XmlElement& child : document->Root()->children) {
            if (child.name != u"Str") continue;
            const int id = static_cast<int>(platform::TextToLong(child.Attribute(u"ID")));
            // On a repeated id emplace keeps the first entry, and the comparisons below use that
            // one.
            EXPECT_TRUE(
                texts.emplace(id, std::make_pair(child.Attribute(u"Eng"), child.Attribute(u"Foreign")))
                    .second)
                << "id " << id << " twice";
        }
        for (const BuiltInText& entry : CLanguageTable::BuiltInTable()) {
            const auto it = texts.find(entry.id);
            ASSERT_NE(it, texts.end()) << "id " << entry.id << " is missing";
            EXPECT_EQ(it->second.first, entry.text) << "id " << entry.id << ": the English has changed";
            EXPECT_FALSE(it->second.second.empty()) << "id " << entry.id << " is not translated";
            EXPECT_EQ(Inserts(it->second.second), Inserts(entry.text)) << "id " << entry.id;
            // Struck off only after the checks, which still read the entry through the iterator.
            texts.erase(it);
        }
        for (const auto& [id, text] : texts) ADD_FAILURE() << "id " << id << " is no text of the program";

        CLanguageTable table;
        table.SetLanguageFolder(kFolder);
        ASSERT_TRUE(table.LoadLanguage(platform::Utf8ToUtf16(file)));
        ASSERT_TRUE(table.Font().has_value());
        EXPECT_EQ(table.Font()->face, u"DejaVu Sans");
        // Shows that the lookup answers with the foreign text and does not fall back to the
        // English.
        EXPECT_NE(table.GetText(10002), u"Exit");
    }
}

}  // namespace
}  // namespace setup
