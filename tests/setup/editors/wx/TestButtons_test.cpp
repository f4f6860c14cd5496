// The Test buttons of both pages as real wx windows: enabled, and a click runs the test and shows its
// message. No Control Objects are registered in the test's store, so both tests end in the error message
// (the tests through the Control Objects on a simulated printer are in device_test_end_to_end.cpp).
#include <gtest/gtest.h>
#include <wx/frame.h>

#include "EditorFakes.h"
#include "editors/CDListDlg.h"
#include "editors/PrnListDlg.h"
#include "editors/wx/WxEntryListPage.h"
#include "shell/LanguageTable.h"
#include "shell/MessageBox.h"
#include "wx/WxTestSession.h"

namespace editors {
namespace {

class CShownMessages : public setup::IMessageBox {
public:
    CShownMessages() { setup::SetMessageBox(this); }
    ~CShownMessages() override { setup::SetMessageBox(nullptr); }
    int Show(const std::u16string& text, const std::u16string& caption, unsigned) override {
        shown.push_back(caption + u": " + text);
        return setup::IDOK;
    }
    std::vector<std::u16string> shown;
};

class TestButtonsTest : public testing::CEditorStoreTest {};

TEST_F(TestButtonsTest, BothPagesRunTheirTestAndShowTheResult) {
    TRW_REQUIRE_GUI();
    setup::LanguageTable().BuiltInTexts(nullptr);
    CPrinterSetting printer;
    printer.name = u"KT5500";
    ASSERT_TRUE(printer.Save());
    CCashDrawerSetting drawer;
    drawer.name = u"KT5500CD";
    drawer.printer = u"KT5500";
    ASSERT_TRUE(drawer.Save());

    CControlDeviceTester tester;
    const struct {
        wxWindow* (*make)(wxWindow*, int, IDeviceTester*);
        int page, test;
    } pages[] = {{MakePrinterPage, prn_list_ids::kPage, prn_list_ids::kTest},
                 {MakeCashDrawerPage, cd_list_ids::kPage, cd_list_ids::kTest}};
    for (const auto& p : pages) {
        CShownMessages messages;
        auto* frame = new wxFrame(nullptr, wxID_ANY, "page");
        auto* page = static_cast<CWxEntryListPage*>(p.make(frame, p.page, &tester));
        page->Show();
        frame->Show();
        setup::testing::PumpEvents();
        wxWindow* test = page->FindWindow(p.test);
        ASSERT_NE(test, nullptr);
        EXPECT_TRUE(test->IsEnabled()) << p.page;
        wxCommandEvent click(wxEVT_BUTTON, p.test);
        click.SetEventObject(test);
        test->GetEventHandler()->ProcessEvent(click);
        ASSERT_EQ(messages.shown.size(), 1u) << p.page;
        EXPECT_EQ(messages.shown[0].rfind(u"Information: Error executing test!\n\nthe OPOS Control Object cannot", 0),
                  0u)
            << p.page;
        frame->Destroy();
        setup::testing::PumpEvents(50);
    }
}

}  // namespace
}  // namespace editors
