// The language table: built-in texts, language files over them, the template, relabelling, and the id text.
#include <unistd.h>

#include <gtest/gtest.h>

#include "ShellFakes.h"
#include "platform/Text.h"
#include "platform/Xml.h"
#include "shell/XML.h"

namespace setup::testing {
namespace {

using Kind = ILabelledDialog::Kind;

// Each row pairs an input with the id expected from it, and a failing row is named by its own
// text. Malformed input has no error channel here: it comes back as id 0 or as the digits read so
// far.
TEST(ParseLanguageId, ReadsHexadecimalAfterALowerCaseXElseDecimal) {
    struct Case {
        const char16_t* text;
        std::uint32_t id;
    };
    // The first lower-case x switches to hexadecimal, and what follows it may carry a prefix of
    // its own, as in "xX0c07". "X0409" has no lower-case x, so it is read as decimal, which stops
    // at the X and gives 0. "x123456789" has nine hex digits, too many for 32 bits, and gives 0
    // instead of a truncated value, while "12abc" keeps the leading 12.
    const Case cases[] = {
        {u"x0409", 0x409},
        {u"0x0409", 0x409},
        {u"1033", 1033},
        {u"x123456789", 0},
        {u"xg1", 0},
        {u"X0409", 0},
        {u"x12345678", 0x12345678},
        {u"xX0c07", 0x0C07},
        {u"  -5", static_cast<std::uint32_t>(-5)},
        {u"", 0},
        {u"12abc", 12},
        {u"x", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CLanguageTable::ParseLanguageId(c.text), c.id) << platform::Utf16ToUtf8(c.text);
    }
}

TEST_F(CLanguageFolderTest, TextsComeFromTheFileOverTheBuiltInOnes) {
    // Each Str is given as "id|eng|foreign", and each stands for one fallback rule checked below.
    // 10002 comes twice with different Foreign texts, so the order of reading decides which one
    // stays.
    Write("de.xml", LanguageFile("x0407", "Deutsch",
                                 {"10002|Exit|Beenden", "10003|Update|", "11000||", "99999|Extra|Mehr",
                                  "10002|Exit|Schluss"},
                                 "<Font Name='DejaVu Sans' Size='11'/>"));
    EXPECT_TRUE(m_table.LoadLanguage(u"de.xml"));
    EXPECT_EQ(m_table.GetText(10002), u"Schluss");                       // a later Str of the same id wins
    EXPECT_EQ(m_table.GetText(10003), u"Update");                        // empty Foreign: the Eng text
    EXPECT_EQ(m_table.GetText(11000), u"");                              // both empty: an empty text
    EXPECT_EQ(m_table.GetText(99999), u"Mehr");                          // ids no window uses are kept
    EXPECT_EQ(m_table.GetText(10000), u"Tarnwick Printers OPOS Setup");  // not in the file: built in
    EXPECT_EQ(m_table.GetText(12345), u"");
    EXPECT_EQ(m_table.LanguageName(), u"Deutsch");
    EXPECT_EQ(m_table.Font(), (LanguageFont{u"DejaVu Sans", 11}));
    EXPECT_EQ(m_table.CurrentFileName(), u"de.xml");

    // Another file starts again from the built-in texts; a missing one leaves only them.
    Write("fr.xml", LanguageFile("x040c", "Français", {"10003|Update|Mettre à jour"}));
    // This file has neither 10002 nor a Font, so "Beenden", "Schluss" or DejaVu Sans showing up
    // after this load would mean that de.xml had not been cleared out first.
    EXPECT_TRUE(m_table.LoadLanguage(u"fr.xml"));
    EXPECT_EQ(m_table.GetText(10002), u"Exit");
    EXPECT_EQ(m_table.GetText(10003), u"Mettre à jour");
    EXPECT_FALSE(m_table.Font().has_value());
    // A failed load still changes the table: the French text for 10003 gives way to "Update" and
    // the current file name becomes empty. A caller that gets false therefore has usable texts,
    // but not its previous language.
    EXPECT_FALSE(m_table.LoadLanguage(u"gone.xml"));
    EXPECT_EQ(m_table.GetText(10003), u"Update");
    EXPECT_EQ(m_table.CurrentFileName(), u"");
}

TEST_F(CLanguageFolderTest, NamesAndTextsMayBeChildElementsInsteadOfAttributes) {
    // Both spellings are mixed in one file: the first Str has child elements, the second
    // attributes. The Name inside Font must not be taken for the language's own Name, and the
    // comment and the unknown element have to be passed over. The id is decimal here, 1031, where
    // the other files write x0407.
    Write("child.xml",
          "<Language id='1031'><Name>Kind</Name><Note>n</Note><Font><Name>Sans</Name><Size>9</Size></Font>"
          "<Str><ID>10002</ID><Eng>Exit</Eng><Foreign>Ende</Foreign></Str><!-- c --><Other/>"
          "<Str ID='10003' Eng='Update'/></Language>");
    EXPECT_TRUE(m_table.LoadLanguage(u"child.xml"));
    EXPECT_EQ(m_table.LanguageName(), u"Kind");
    EXPECT_EQ(m_table.Note(), u"n");
    EXPECT_EQ(m_table.Font(), (LanguageFont{u"Sans", 9}));
    EXPECT_EQ(m_table.GetText(10002), u"Ende");
    EXPECT_EQ(m_table.GetText(10003), u"Update");
    // The header is read from the file by name and gives the display name with the parsed id, so
    // it has to understand child elements just as the full load does.
    EXPECT_EQ(m_table.ReadLanguageHeader(u"child.xml"),
              (std::pair<std::u16string, std::uint32_t>{u"Kind", 1031}));
}

TEST_F(CLanguageFolderTest, AFontWithoutAFaceSetsNoFontAndAFileWithoutFontNeither) {
    // The size alone is not enough: with an empty face the 20 is dropped, and the result is the
    // same as for a file with no Font element.
    Write("noface.xml", LanguageFile("x0409", "A", {}, "<Font Name='' Size='20'/>"));
    Write("nofont.xml", LanguageFile("x0409", "B", {}));
    for (const char16_t* name : {u"noface.xml", u"nofont.xml"}) {
        EXPECT_TRUE(m_table.LoadLanguage(name));
        EXPECT_FALSE(m_table.Font().has_value()) << platform::Utf16ToUtf8(name);
    }
}

TEST_F(CLanguageFolderTest, AFileWithErrorsIsReportedOnceAndLeavesTheBuiltInTexts) {
    // The entities multiply: a is 10 characters, b eight of them or 80, c 640 and d 5120, and d is
    // used twice. Such a file has to end up like any other file with errors, with none of the
    // expanded text in the table.
    const std::string bomb =
        "<?xml version='1.0'?><!DOCTYPE Language [<!ENTITY a 'aaaaaaaaaa'><!ENTITY b "
        "'&a;&a;&a;&a;&a;&a;&a;&a;'>"
        "<!ENTITY c '&b;&b;&b;&b;&b;&b;&b;&b;'><!ENTITY d '&c;&c;&c;&c;&c;&c;&c;&c;'>]>"
        "<Language id='x0409' Name='&d;'><Str ID='10002' Eng='&d;' Foreign=''/></Language>";
    // The entity refers to a file outside the document. The whole language file has to be refused
    // for it, so 10002 shows the built-in "Exit" and not an empty or foreign text.
    const std::string external =
        "<?xml version='1.0'?><!DOCTYPE Language [<!ENTITY e SYSTEM 'file:///etc/passwd'>]>"
        "<Language id='x0409' Name='x'><Str ID='10002' Eng='Exit' Foreign='&e;'/></Language>";
    struct Case {
        const char* name;
        std::string content;
    };
    // Besides the two entity files there is an unclosed Str, a Language element two levels below
    // the document element, and a file of no bytes. The second is one level deeper than nested.xml
    // below, which is accepted.
    const Case cases[] = {
        {"broken.xml", "<Language id='x0409'><Str ID='10002' Foreign='Ende'></Language>"},
        {"wrongroot.xml", "<Sprache><Inner><Language/></Inner></Sprache>"},
        {"bomb.xml", bomb},
        {"external.xml", external},
        {"empty.xml", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A good file is loaded first in every round so that "Ende" and the Sans font are in the
        // table. Only then do the checks for "Exit" and for no font show that the bad file cleared
        // them.
        Write("good.xml", LanguageFile("x0407", "Gut", {"10002|Exit|Ende"}, "<Font Name='Sans' Size='9'/>"));
        ASSERT_TRUE(m_table.LoadLanguage(u"good.xml"));
        Write(c.name, c.content);
        // Made anew in each round, so the count starts at zero and one message per bad file can be
        // checked exactly.
        CRecordingMessageBox messages;
        // True although nothing usable was read: the result tells that the file was found, not
        // that its texts were taken. A missing file gives false instead.
        EXPECT_TRUE(m_table.LoadLanguage(platform::Utf8ToUtf16(c.name)));
        // Stops the test here if no message came, since the next check indexes the first one.
        ASSERT_EQ(messages.texts.size(), 1u);
        // The message names the file by its full path, not by the bare name passed to
        // LoadLanguage, and the line break is "\n\r" in just that order.
        EXPECT_EQ(messages.texts[0],
                  u"Your language file(" + platform::Utf8ToUtf16((m_folder / c.name).string()) +
                      u") have errors, please check it!\n\rThe default language will be used.");
        EXPECT_EQ(m_table.GetText(10002), u"Exit");
        EXPECT_FALSE(m_table.Font().has_value());
        // The bad file still becomes the current one. That is what keeps the second load below
        // from reading it again and showing the message twice.
        EXPECT_EQ(m_table.CurrentFileName(), platform::Utf8ToUtf16(c.name));
        // Not read again while it is the current file.
        EXPECT_TRUE(m_table.LoadLanguage(platform::Utf8ToUtf16(c.name)));
        EXPECT_EQ(messages.texts.size(), 1u);
    }
    // A root one level down is accepted.
    Write("nested.xml",
          "<Wrapper><Language Name='N'><Str ID='10002' Eng='Exit' Foreign='Aus'/></Language></Wrapper>");
    // The Language element has no id here, and the load succeeds all the same.
    EXPECT_TRUE(m_table.LoadLanguage(u"nested.xml"));
    EXPECT_EQ(m_table.GetText(10002), u"Aus");
}

TEST_F(CLanguageFolderTest, TheSameFileTwiceInARowIsNotReadAgain) {
    Write("de.xml", LanguageFile("x0407", "Deutsch", {"10002|Exit|Beenden"}));
    ASSERT_TRUE(m_table.LoadLanguage(u"de.xml"));
    // The file changes on disk while it is the current one. The next load compares names only, so
    // the table goes on showing "Beenden".
    Write("de.xml", LanguageFile("x0407", "Deutsch", {"10002|Exit|Ende"}));
    EXPECT_TRUE(m_table.LoadLanguage(u"de.xml"));
    EXPECT_EQ(m_table.GetText(10002), u"Beenden");
    Write("other.xml", LanguageFile("x0407", "Other", {}));
    // Loading another file makes de.xml no longer current, so the load after it reads the disk
    // again and picks up "Ende". This is the way to make an edited file take effect.
    ASSERT_TRUE(m_table.LoadLanguage(u"other.xml"));
    ASSERT_TRUE(m_table.LoadLanguage(u"de.xml"));
    EXPECT_EQ(m_table.GetText(10002), u"Ende");

    // The empty name on an empty table puts the built-in texts in.
    CLanguageTable fresh;
    // A new table holds no texts at all, not even the built-in ones. LoadLanguage has to be called
    // once before texts are asked for, if only with an empty name.
    EXPECT_EQ(fresh.GetText(10002), u"");
    EXPECT_TRUE(fresh.LoadLanguage(u""));
    EXPECT_EQ(fresh.GetText(10002), u"Exit");
}

TEST_F(CLanguageFolderTest, FileNamesAreFoundWithoutCaseButNeverOutsideTheFolder) {
    // The name on disk and the name asked for differ in case in both stem and extension, which a
    // plain open would not match on a case-sensitive file system.
    Write("Deutsch.XML", LanguageFile("x0407", "Deutsch", {"10002|Exit|Beenden"}));
    std::filesystem::create_directories(m_dir / "elsewhere");
    // This file really exists beside the language folder and is well formed. If a name could lead
    // out of the folder, 10002 would read "Raus", so the refusal below is not just a file that is
    // missing.
    std::ofstream(m_dir / "elsewhere" / "x.xml") << LanguageFile("x0407", "X", {"10002|Exit|Raus"});

    EXPECT_TRUE(m_table.LoadLanguage(u"deutsch.xml"));
    EXPECT_EQ(m_table.GetText(10002), u"Beenden");
    // The names try a parent path, the parent itself, a backslash and an absolute path. The last
    // matters because joining an absolute path to a folder with std::filesystem drops the folder
    // altogether.
    for (const char16_t* name : {u"../elsewhere/x.xml", u"..", u"sub\\x.xml", u"/etc/passwd"}) {
        EXPECT_FALSE(m_table.LoadLanguage(name)) << platform::Utf16ToUtf8(name);
        EXPECT_EQ(m_table.GetText(10002), u"Exit");
        // The header is read by a route of its own, so it has to apply the same rule to names; a
        // refused name gives an empty display name.
        EXPECT_EQ(m_table.ReadLanguageHeader(name).first, u"");
    }
}

TEST_F(CLanguageFolderTest, TheTemplateListsTheBuiltInTextsInOrderAndReadsBackAsEnglish) {
    EXPECT_TRUE(m_table.WriteTemplate(u"def.xml"));  // creates the folder
    auto parsed = platform::CreateXmlDocument();
    ASSERT_TRUE(parsed->Load(m_folder / "def.xml"));
    const platform::XmlElement& root = *parsed->Root();
    EXPECT_EQ(root.name, u"Language");
    ASSERT_EQ(root.attributes.size(), 1u);
    EXPECT_EQ(root.Attribute(u"id"), u"x0409");
    const auto& builtIn = CLanguageTable::BuiltInTable();
    // Name, Note and Font come before the Str elements, so entry i of the built-in table is child
    // 3 + i. The count is asserted because the loop below indexes the children without further
    // checks.
    ASSERT_EQ(root.children.size(), 3 + builtIn.size());
    EXPECT_EQ(root.children[0].name, u"Name");
    EXPECT_EQ(root.children[0].text, u"Default");
    EXPECT_EQ(root.children[1].name, u"Note");
    EXPECT_EQ(root.children[1].text, u"");
    EXPECT_EQ(root.children[2].name, u"Font");
    // The attributes are compared as a list, so their order in the file counts as well as their
    // values.
    EXPECT_EQ(root.children[2].attributes, (std::vector<std::pair<std::u16string, std::u16string>>{
                                               {u"Name", u"MS Sans Serif"}, {u"Size", u"8"}}));
    for (std::size_t i = 0; i < builtIn.size(); ++i) {
        const platform::XmlElement& str = root.children[3 + i];
        EXPECT_EQ(str.name, u"Str");
        // Foreign is written empty for the translator to fill in. On reading, an empty Foreign
        // falls back to Eng, which is why the untouched template gives back the built-in texts
        // further down.
        EXPECT_EQ(
            str.attributes,
            (std::vector<std::pair<std::u16string, std::u16string>>{
                {u"ID", platform::LongToText(builtIn[i].id)}, {u"Eng", builtIn[i].text}, {u"Foreign", u""}}));
    }
    // The dialogs' and messages' texts in their order ("To Printer:" with its label's id among them), then
    // the program's own texts, from 30000 up.
    EXPECT_EQ(builtIn.front().id, 10000);
    // Positions are pinned along with ids. A text inserted ahead of these moves them, so these
    // indexes, the 89 in the loop and the total have to be changed together with the table.
    EXPECT_EQ(builtIn[80].id, 1);
    EXPECT_EQ(builtIn[88].id, 21003);
    for (std::size_t i = 89; i < builtIn.size(); ++i) EXPECT_GE(builtIn[i].id, 30000) << i;
    // Entries 0 to 88 belong to dialogs and messages, which leaves 37 texts of the program's own
    // at 89 to 125.
    EXPECT_EQ(builtIn.size(), 126u);

    // Read back: every text as built in, the template's font, and its header.
    ASSERT_TRUE(m_table.LoadLanguage(u"def.xml"));
    for (const BuiltInText& entry : builtIn) {
        EXPECT_EQ(m_table.GetText(entry.id), entry.text) << entry.id;
    }
    EXPECT_EQ(m_table.Font(), (LanguageFont{u"MS Sans Serif", 8}));
    EXPECT_EQ(m_table.ReadLanguageHeader(u"def.xml"),
              (std::pair<std::u16string, std::uint32_t>{u"Default", 0x409}));

    // A folder that cannot be written: false, and nothing else happens.
    CLanguageTable blocked;
    // A regular file stands where a parent folder would be needed, so creating the folder fails
    // whatever rights the test runs with, even as root, whom permission bits would not stop.
    std::ofstream(m_dir / "file") << "x";
    blocked.SetLanguageFolder(m_dir / "file" / "Language");
    EXPECT_FALSE(blocked.WriteTemplate(u"def.xml"));
}

TEST_F(CLanguageFolderTest, TheTemplateGoesToItsOwnFolderWhenOneIsSetAndNowhereWhenThatIsEmpty) {
    // The installed program reads a folder users may not write and writes its template elsewhere.
    const std::filesystem::path own = m_dir / "user" / "trwprn" / "Language";
    m_table.SetTemplateFolder(own);
    EXPECT_EQ(m_table.TemplateFolder(), own);
    EXPECT_TRUE(m_table.WriteTemplate(u"def.xml"));
    EXPECT_TRUE(std::filesystem::is_regular_file(own / "def.xml"));
    EXPECT_FALSE(std::filesystem::exists(m_folder / "def.xml"));

    // An empty folder set on purpose differs from none set at all: in the test above the template
    // went to the language folder, here it must not fall back there. The language folder was never
    // created in this test, so its absence shows that nothing was written.
    m_table.SetTemplateFolder({});
    EXPECT_FALSE(m_table.WriteTemplate(u"def.xml"));
    EXPECT_FALSE(std::filesystem::exists(m_folder));
}

TEST(ApplyToDialog, RelabelsLabelsAndButtonsByIdAndTheCaptionByTheLastId) {
    CLanguageTable table;
    table.LoadLanguage(u"");  // built-in texts
    CFakeDialog dialog;
    // Each control stands for one rule: its kind decides whether it can take a text, and its id
    // whether there is one. 11018 appears twice, as an other control that must keep "list" and as
    // a button that is relabelled.
    dialog.items = {{Kind::kStatic, 11003, u"template", {}}, {Kind::kStatic, -1, u"no id", {}},
                    {Kind::kEdit, 11004, u"typed", {}},      {Kind::kButton, 11019, u"Advanced...", {}},
                    {Kind::kButton, 11500, u"kept", {}},     {Kind::kOther, 11018, u"list", {}},
                    {Kind::kComboBox, 11016, u"", {}},       {Kind::kButton, 11018, u"x", {}}};
    table.ApplyToDialog(dialog);
    EXPECT_EQ(dialog.items[0].text, u"Port Name:");
    EXPECT_EQ(dialog.items[1].text, u"no id");
    EXPECT_EQ(dialog.items[2].text, u"typed");     // edits only take the font
    EXPECT_EQ(dialog.items[3].text, u"Advance:");  // the properties dialog's Advanced button
    EXPECT_EQ(dialog.items[4].text, u"kept");      // no text for the id: template text stays
    EXPECT_EQ(dialog.items[5].text, u"list");      // other controls are left alone
    EXPECT_EQ(dialog.items[7].text, u"IP Port:");
    EXPECT_EQ(dialog.caption, u"Printer properties");  // last positive id 11018 -> 11000
    // The built-in texts bring no font, so neither the dialog nor any control may be given one and
    // all keep what their template set.
    EXPECT_FALSE(dialog.dialogFont.has_value());
    for (const auto& item : dialog.items) {
        EXPECT_FALSE(item.font.has_value());
    }

    CFakeDialog bare;
    // With no positive id in the dialog the caption is looked up under id 0, and the built-in
    // table has nothing there.
    bare.items = {{Kind::kStatic, -1, u"a", {}}};
    bare.caption = u"template caption";
    table.ApplyToDialog(bare);
    EXPECT_EQ(bare.caption, u"template caption");  // id 0 has no text
}

TEST_F(CLanguageFolderTest, ApplyToDialogSetsTheLanguageFontAndLabelsControlsWithoutIdFromId0AndMinus1) {
    // The file supplies texts for -1 and 0, which the built-in table lacks. The control without an
    // id is now relabelled, where in the test above it kept its text.
    Write("f.xml",
          LanguageFile("x0409", "F", {"-1|x|no id", "0|x|caption zero"}, "<Font Name='Sans' Size='12'/>"));
    ASSERT_TRUE(m_table.LoadLanguage(u"f.xml"));
    CFakeDialog dialog;
    // The last positive id is 7, which leads to caption id 0 just as 11018 led to 11000. The kind
    // decides about the font: the static and the list box take it, the other control does not.
    dialog.items = {{Kind::kStatic, -1, u"", {}}, {Kind::kListBox, 5, u"", {}}, {Kind::kOther, 7, u"", {}}};
    m_table.ApplyToDialog(dialog);
    const LanguageFont font{u"Sans", 12};
    EXPECT_EQ(dialog.dialogFont, font);
    EXPECT_EQ(dialog.items[0].font, font);
    EXPECT_EQ(dialog.items[0].text, u"no id");
    EXPECT_EQ(dialog.items[1].font, font);
    EXPECT_FALSE(dialog.items[2].font.has_value());
    EXPECT_EQ(dialog.caption, u"caption zero");
}

TEST(CXML, CursorMovesSkipOtherNamesAndStopAtTheRoot) {
    // The process id in the name keeps test runs going on at the same time from writing to one
    // another's file.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("trw-cxml-" + std::to_string(::getpid()) + ".xml");
    // The b elements are separated by text and by an a with n='2', so a move that stopped at the
    // nearest sibling instead of the nearest b would show up in the value of n.
    std::ofstream(path) << "<Doc><Language><a/>text<b n='1'/><a n='2'/><b n='3'/></Language></Doc>";
    CXML xml;
    ASSERT_TRUE(xml.OpenDocument(path, u"Language", false));
    // The cursor's root is the Language element that was opened, so it cannot climb to Doc
    // although that lies above it in the file.
    EXPECT_FALSE(xml.Up());  // the root
    ASSERT_TRUE(xml.FindChild(u"b"));
    EXPECT_EQ(xml.GetAttribute(u"n"), u"1");
    EXPECT_TRUE(xml.NextSibling(u"b"));
    EXPECT_EQ(xml.GetAttribute(u"n"), u"3");
    EXPECT_FALSE(xml.NextSibling(u"b"));
    EXPECT_EQ(xml.GetAttribute(u"n"), u"3");  // stays
    EXPECT_FALSE(xml.NextSibling(u"zz"));     // another name: FindChild among its (no) children
    // Succeeds because the failed moves before it left the cursor on the last b; it goes back to
    // Language.
    EXPECT_TRUE(xml.Up());
    EXPECT_EQ(xml.GetAttribute(u"missing"), u"");
    // The last argument decides about an element that is not there: false makes the open fail,
    // true adds it.
    EXPECT_FALSE(xml.OpenDocument(path, u"Other", false));
    EXPECT_TRUE(xml.OpenDocument(path, u"Other", true));  // added below the document element
    std::filesystem::remove(path);
    EXPECT_FALSE(xml.OpenDocument(path, u"Language", false));
}

}  // namespace
}  // namespace setup::testing
