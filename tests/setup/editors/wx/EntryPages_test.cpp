// The printer and cash drawer pages as real wx windows on a private Xvfb display: filled from the store,
// relabelled, Remove through the button, and saved as screenshots.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/frame.h>

#include "EditorFakes.h"
#include "editors/CDListDlg.h"
#include "editors/PrnListDlg.h"
#include "editors/wx/WxEntryListPage.h"
#include "shell/LanguageTable.h"
#include "shell/wx/WxText.h"
#include "wx/WxTestSession.h"

namespace editors {
namespace {

// Fills the store through the setting classes, builds a printer or cash drawer page in a plain
// frame, and reads the rows back from its list control. The entries must be saved before the page
// is made, as the tests never ask it to refresh. Events are pumped after showing so that the
// window is up before it is read and captured, and again after Destroy, which only schedules the
// frame's deletion.
class EntryPagesTest : public testing::CEditorStoreTest {
protected:
    // The pages receive its address. As a fixture member it is still alive when a test destroys
    // its frame.
    CControlDeviceTester m_tester;  // the Test buttons are enabled with a tester
    // A frame of the tab control's size to hold a page.
    wxFrame* MakeHolder() {
        setup::LanguageTable().BuiltInTexts(nullptr);
        auto* frame = new wxFrame(nullptr, wxID_ANY, "page");
        // The size is in dialog units, which depend on the font, so it is converted before it is
        // used as pixels.
        frame->SetClientSize(frame->ConvertDialogToPixels(wxSize(449, 178)));
        return frame;
    }
    static void Click(wxWindow& page, int id) {
        // The event goes straight to the button's handler and has been handled when Click returns,
        // so results can be checked at once. It bypasses the enabled state, which is why the test
        // checks IsEnabled separately. The id must exist on the page, since FindWindow's result is
        // used unchecked.
        wxCommandEvent click(wxEVT_BUTTON, id);
        click.SetEventObject(page.FindWindow(id));
        page.FindWindow(id)->GetEventHandler()->ProcessEvent(click);
    }
};

TEST_F(EntryPagesTest, PrinterPageListsTheStoreAndRemovesTheSelectedEntry) {
    TRW_REQUIRE_GUI();
    CPrinterSetting printer;
    printer.name = u"KT5500";
    ASSERT_TRUE(printer.Save());
    WritePortRecord(u"COM7", common::kConnectionEthernet, true, u"192.168.0.5", 9100);
    printer.name = u"Kitchen";
    printer.interfaceName = u"COM7";
    printer.portType = kPortEthernet;
    printer.paperCode = 0;
    ASSERT_TRUE(printer.Save());

    wxFrame* frame = MakeHolder();
    auto* page = static_cast<CWxEntryListPage*>(MakePrinterPage(frame, prn_list_ids::kPage, &m_tester));
    page->Show();
    frame->Show();
    setup::testing::PumpEvents();

    wxListCtrl& list = page->List();
    ASSERT_EQ(list.GetItemCount(), 2);
    ASSERT_EQ(list.GetColumnCount(), 6);
    wxListItem header;
    header.SetMask(wxLIST_MASK_TEXT);
    list.GetColumn(3, header);
    EXPECT_EQ(header.GetText(), "Paper Size");
    // Kitchen is in row 0 although it was saved second, and "i" comes after "T" by character code,
    // so the order ignores case. The record supplies the address and the entry supplies COM7.
    EXPECT_EQ(list.GetItemText(0, 1), "192.168.0.5:9100->COM7");
    // No model was set before saving. VX6300TH comes from the port record, so the list shows the
    // corrected model.
    EXPECT_EQ(list.GetItemText(0, 5), "VX6300TH");
    // The first row is selected without a SelectRow call, and the button checks below run with
    // that selection.
    EXPECT_EQ(page->SelectedRow(), 0);
    EXPECT_TRUE(page->FindWindow(prn_list_ids::kRemove)->IsEnabled());
    EXPECT_TRUE(page->FindWindow(prn_list_ids::kNew)->IsEnabled());
    EXPECT_TRUE(page->FindWindow(prn_list_ids::kProperties)->IsEnabled());
    EXPECT_TRUE(page->FindWindow(prn_list_ids::kTest)->IsEnabled());
    EXPECT_FALSE(setup::testing::SaveScreenshot(*frame, "printer_page").empty());

    EXPECT_EQ(list.GetItemText(1, 0), "KT5500");
    page->SelectRow(0);
    Click(*page, prn_list_ids::kRemove);
    EXPECT_EQ(list.GetItemCount(), 1);
    // Checks the store as well, because a row could vanish from the list while its entry stayed
    // behind.
    EXPECT_EQ(CPrinterSetting::ListEntries(), std::vector<std::u16string>{u"KT5500"});
    frame->Destroy();
    setup::testing::PumpEvents(50);
}

TEST_F(EntryPagesTest, CashDrawerPageListsTheStore) {
    TRW_REQUIRE_GUI();
    CCashDrawerSetting drawer;
    drawer.name = u"KT5500CD";
    drawer.printer = u"KT5500";
    ASSERT_TRUE(drawer.Save());
    // The same object is saved again under a new name, so this entry keeps KT5500 as its printer
    // and changes only pulse time and pin.
    drawer.name = u"Back office";
    drawer.pulseOnTime = 120;
    drawer.pinLowMeaning = 1;
    ASSERT_TRUE(drawer.Save());

    wxFrame* frame = MakeHolder();
    auto* page = static_cast<CWxEntryListPage*>(MakeCashDrawerPage(frame, cd_list_ids::kPage, &m_tester));
    page->Show();
    frame->Show();
    setup::testing::PumpEvents();

    wxListCtrl& list = page->List();
    ASSERT_EQ(list.GetItemCount(), 2);
    // Row 0 is the entry saved second, so rows do not follow the order of saving.
    EXPECT_EQ(list.GetItemText(0, 0), "Back office");
    EXPECT_EQ(list.GetItemText(0, 2), "Close");
    EXPECT_EQ(list.GetItemText(1, 3), "KT5500");
    EXPECT_EQ(page->FindWindow(cd_list_ids::kNew)->GetLabel(), "New");  // relabelled from "Add"
    EXPECT_FALSE(setup::testing::SaveScreenshot(*frame, "cash_drawer_page").empty());
    frame->Destroy();
    setup::testing::PumpEvents(50);
}

}  // namespace
}  // namespace editors
