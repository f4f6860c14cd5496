// Relabelling a real wx dialog: which controls take texts, which only the font, and wx's automatic ids.
#include <fstream>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/listctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "StoreTest.h"
#include "shell/LanguageTable.h"
#include "shell/wx/WxLabelledDialog.h"
#include "wx/WxTestSession.h"

namespace {

// Writes a small language file into the test's folder, loads it through CLanguageTable and applies
// it to a dialog with one control of each kind. The file also has texts, all "FALSCH", for the ids
// of the edit and the list, so a control that wrongly takes a text is told apart from one that
// merely has no entry.
class LabelledDialogTest : public svc::testing::CStoreTest {
protected:
    LabelledDialogTest() : CStoreTest("setup-labels") {}
};

TEST_F(LabelledDialogTest, LabelsButtonsAndGroupBoxesTakeTextsInputsOnlyTheFont) {
    // Has to come before the first window is made; without a display it leaves the test here as
    // skipped.
    TRW_REQUIRE_GUI();
    std::filesystem::create_directories(m_dir / "Language");
    // The stream is a temporary, closed at the end of this statement, so the file is complete on
    // disk before LoadLanguage reads it.
    std::ofstream(m_dir / "Language" / "t.xml")
        << "<Language id='x0409' Name='T'><Font Name='DejaVu Serif' Size='12'/>"
           "<Str ID='11000' Eng='' Foreign='Druckereigenschaften'/><Str ID='11015' Eng='' "
           "Foreign='Anschluss'/>"
           "<Str ID='11021' Eng='' Foreign='Virtuell:'/><Str ID='11017' Eng='' Foreign='FALSCH'/>"
           "<Str ID='11018' Eng='' Foreign='IP-Port:'/><Str ID='11014' Eng='' Foreign='FALSCH'/>"
           "<Str ID='-1' Eng='' Foreign='ohne Kennung'/></Language>";
    setup::CLanguageTable table;
    table.SetLanguageFolder(m_dir / "Language");
    ASSERT_TRUE(table.LoadLanguage(u"t.xml"));

    // The controls are children of the dialog and are deleted with it, so none is deleted by hand.
    auto* dialog = new wxDialog(nullptr, 11000, "Printer properties");
    auto* ok = new wxButton(dialog, 1, "OK", wxPoint(220, 200));
    auto* group = new wxStaticBox(dialog, 11015, "Port Setting", wxPoint(5, 5), wxSize(300, 120));
    auto* check = new wxCheckBox(dialog, 11021, "Use Virtual:", wxPoint(15, 30));
    auto* edit = new wxTextCtrl(dialog, 11017, "192.168.0.10", wxPoint(15, 60));
    auto* label = new wxStaticText(dialog, 11018, "IP Port:", wxPoint(15, 90));
    auto* list = new wxListCtrl(dialog, 11014, wxPoint(5, 130), wxSize(300, 60), wxLC_REPORT);
    // wx replaces wxID_ANY with a generated negative id, so the window does not itself carry the
    // -1 that the file's last entry is filed under.
    auto* unnamed = new wxStaticText(dialog, wxID_ANY, "template", wxPoint(15, 200));
    setup::ApplyLanguage(table, *dialog);

    EXPECT_EQ(dialog->GetTitle(), "Druckereigenschaften");  // from the last labelled id, 11018
    EXPECT_EQ(group->GetLabel(), "Anschluss");
    EXPECT_EQ(check->GetLabel(), "Virtuell:");
    EXPECT_EQ(edit->GetValue(), "192.168.0.10");  // an edit keeps its contents
    EXPECT_EQ(label->GetLabel(), "IP-Port:");
    EXPECT_EQ(unnamed->GetLabel(), "ohne Kennung");  // wx's automatic id counts as -1
    // The file has no entry for id 1, so the button keeps the label it was made with.
    EXPECT_EQ(ok->GetLabel(), "OK");
    EXPECT_EQ(edit->GetFont().GetPointSize(), 12);
    EXPECT_EQ(label->GetFont().GetFaceName(), "DejaVu Serif");
    EXPECT_NE(list->GetFont().GetFaceName(), "DejaVu Serif");  // list views are left alone
    // Destroy may only queue a top-level window for deletion; pumping events afterwards lets wx
    // carry it out within this test.
    dialog->Destroy();
    setup::testing::PumpEvents(50);
}

}  // namespace
