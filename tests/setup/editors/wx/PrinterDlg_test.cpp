// The printer properties dialog and the naming dialogs as real wx dialogs on a private Xvfb display: opened
// for a serial, a parallel and an Ethernet entry with fake port lists, relabelled, the port group laid out,
// OK storing through the presenter, and screenshots of each.
#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <wx/frame.h>
#include <wx/listctrl.h>

#include "EditorFakes.h"
#include "editors/EntryRules.h"
#include "editors/wx/WxEntryListPage.h"
#include "editors/wx/WxNamingDlg.h"
#include "editors/wx/WxPrinterDlg.h"
#include "platform/testing/FakeDeviceList.h"
#include "shell/LanguageTable.h"
#include "wx/WxTestSession.h"

namespace editors {
namespace {

using namespace printer_ids;
using Names = std::vector<std::u16string>;

// Each test gets its own editor store from the base class and port lists from lambdas, so the
// dialogs opened through Open do not depend on the ports of the machine. The last test does not
// use m_ports: there the page asks the device list itself, which is why it installs a fake one.
class PrinterDlgTest : public testing::CEditorStoreTest {
protected:
    PrinterDlgTest() {
        // The lists carry a trailing colon as device names do, while the stored entries and the
        // texts expected below do not: "COM2:" is offered here and "COM2" is what the serial test
        // reads back.
        m_ports.serial = [] { return Names{u"COM1:", u"COM2:"}; };
        m_ports.parallel = [] { return Names{u"LPT1:"}; };
        m_ports.virtualPorts = [] { return Names{u"COM7:", u"COM5:"}; };
        m_ports.usbPrinter = [] { return Names{u"COM9:"}; };
    }
    // The built-in texts are loaded before the dialog is made, because the tests compare with the
    // English labels. Show does not block as ShowModal would, so the test can go on driving the
    // dialog, and the pumped events let the layout settle before positions are read. The caller
    // has to pass the result to Close.
    CWxPrinterDlg* Open(const CPrinterSetting& setting, int ownRow) {
        setup::LanguageTable().BuiltInTexts(nullptr);
        auto* dialog = new CWxPrinterDlg(nullptr, setting, {u"COM1", u"COM7"}, ownRow, m_ports);
        dialog->Show();
        setup::testing::PumpEvents();
        return dialog;
    }
    // Saves an entry and returns what the store gives back, so a dialog is tested with loaded
    // data. Target port, IP address and IP port are filled for every port type; a test can
    // therefore tell that a field is hidden because of the type and not because it was empty. The
    // checks are EXPECT, since ASSERT cannot be used in a function that returns a value.
    static CPrinterSetting Stored(const std::u16string& name, const std::u16string& port, int portType) {
        CPrinterSetting entry;
        entry.name = name;
        entry.interfaceName = port;
        entry.portType = portType;
        entry.targetPort = u"LPT1";
        entry.ipAddress = u"192.168.1.40";
        entry.ipPort = 9100;
        entry.aliases = {u"Front till", u"Receipts"};
        EXPECT_EQ(StorePrinterEntry(entry, u""), std::nullopt);
        CPrinterSetting loaded;
        EXPECT_TRUE(loaded.Load(name));
        return loaded;
    }
    // Reads a control the way its class keeps its text: the selected string of a choice, the value
    // of an edit field, otherwise the label. The id must exist in the dialog, as the result of
    // FindWindow is not checked.
    static wxString Text(wxWindow& dialog, int id) {
        wxWindow* control = dialog.FindWindow(id);
        if (auto* choice = dynamic_cast<wxChoice*>(control)) return choice->GetStringSelection();
        if (auto* edit = dynamic_cast<wxTextCtrl*>(control)) return edit->GetValue();
        return control->GetLabel();
    }
    // IsShown tells the control's own flag and not whether it can be seen on the screen, so the
    // answer does not depend on the state of the parent windows.
    static bool Shown(wxWindow& dialog, int id) { return dialog.FindWindow(id)->IsShown(); }
    // The position is relative to the control's parent, so two results can be compared only for
    // controls with the same parent.
    static int Top(wxWindow& dialog, int id) { return dialog.FindWindow(id)->GetPosition().y; }
    // Destroy on a top-level window only queues it for deletion. Pumping events afterwards lets
    // the deletion happen here, before the next dialog or test starts.
    static void Close(wxWindow* dialog) {
        dialog->Destroy();
        setup::testing::PumpEvents(50);
    }

    PortSource m_ports;
};

TEST_F(PrinterDlgTest, SerialEntryShowsItsPortSpeedAndAliases) {
    TRW_REQUIRE_GUI();
    CWxPrinterDlg* dialog = Open(Stored(u"KT5500", u"COM2", kPortSerial), 0);
    EXPECT_EQ(dialog->GetTitle(), "Printer properties");
    EXPECT_EQ(dialog->FindWindow(kIpPortLabel)->GetLabel(), "IP Port:");
    EXPECT_EQ(dialog->FindWindow(kAdvanced)->GetLabel(), "Advance:");
    EXPECT_EQ(Text(*dialog, kName), "KT5500");
    EXPECT_EQ(Text(*dialog, kPortType), "Serial");
    EXPECT_EQ(Text(*dialog, kPortName), "COM2");
    // Stored sets no speed, flow control or paper width, so these three texts come from the values
    // a new CPrinterSetting keeps through saving and loading.
    EXPECT_EQ(Text(*dialog, kBaud), "115200");
    EXPECT_EQ(Text(*dialog, kFlow), "RTS/CTS");
    EXPECT_EQ(Text(*dialog, kPaper), "82.5/76");
    EXPECT_EQ(static_cast<wxListBox*>(dialog->FindWindow(kAliases))->GetCount(), 2u);
    EXPECT_TRUE(Shown(*dialog, kFlow));
    EXPECT_FALSE(Shown(*dialog, kIpAddress));
    EXPECT_FALSE(Shown(*dialog, kVirtual));
    EXPECT_LT(Top(*dialog, kPortName), Top(*dialog, kBaud));
    EXPECT_LT(Top(*dialog, kBaud), Top(*dialog, kFlow));
    EXPECT_FALSE(setup::testing::SaveScreenshot(*dialog, "printer_dialog_serial").empty());

    // A port and a speed the lists do not offer can be typed; OK through the button stores them.
    static_cast<wxComboBox*>(dialog->FindWindow(kBaud))->SetValue("19200");
    // The blanks around the name are typed on purpose: " COM9 " has to arrive in the store as
    // "COM9".
    static_cast<wxComboBox*>(dialog->FindWindow(kPortName))->SetValue(" COM9 ");
    wxCommandEvent click(wxEVT_BUTTON, kOk);
    // The event is handled before this call returns, so the store can be read on the next lines
    // without pumping events.
    dialog->ProcessWindowEvent(click);
    CPrinterSetting stored;
    ASSERT_TRUE(stored.Load(u"KT5500"));
    EXPECT_EQ(stored.baudRate, 19200);
    EXPECT_EQ(stored.interfaceName, u"COM9");
    // OK hides the dialog but does not delete it, so Close is still needed.
    EXPECT_FALSE(dialog->IsShown());
    Close(dialog);
}

TEST_F(PrinterDlgTest, ParallelEntryShowsTargetAndVirtualPort) {
    TRW_REQUIRE_GUI();
    CWxPrinterDlg* dialog = Open(Stored(u"Kitchen", u"COM5", kPortParallel), 0);
    EXPECT_EQ(Text(*dialog, kPortType), "Parallel");
    // For a parallel entry the port field shows targetPort (LPT1), and interfaceName (COM5) moves
    // to the virtual port field. In the serial test the port field showed interfaceName.
    EXPECT_EQ(Text(*dialog, kPortName), "LPT1");
    EXPECT_EQ(Text(*dialog, kVirtual), "COM5");
    EXPECT_FALSE(Shown(*dialog, kBaud));
    EXPECT_LT(Top(*dialog, kPortName), Top(*dialog, kVirtual));
    const int firstRow = Top(*dialog, kPortName);
    EXPECT_FALSE(setup::testing::SaveScreenshot(*dialog, "printer_dialog_parallel").empty());

    // USB: only "Use Virtual:", right below the port type.
    auto* portType = static_cast<wxChoice*>(dialog->FindWindow(kPortType));
    // SetSelection sends no event in wx, so the presenter has to be told about the new port type
    // by hand.
    portType->SetSelection(2);
    dialog->Presenter().OnPortTypeChanged();
    setup::testing::PumpEvents();
    EXPECT_FALSE(Shown(*dialog, kPortName));
    EXPECT_TRUE(Shown(*dialog, kVirtual));
    // The row remembered from the parallel layout is where the virtual port must now stand: with
    // the port name hidden, the field moves up and leaves no gap.
    EXPECT_EQ(Top(*dialog, kVirtual), firstRow);
    EXPECT_EQ(static_cast<wxChoice*>(dialog->FindWindow(kVirtual))->GetCount(), 3u);
    EXPECT_FALSE(setup::testing::SaveScreenshot(*dialog, "printer_dialog_usb").empty());
    Close(dialog);
}

TEST_F(PrinterDlgTest, EthernetEntryShowsItsAddress) {
    TRW_REQUIRE_GUI();
    CWxPrinterDlg* dialog = Open(Stored(u"Network", u"COM7", kPortEthernet), 1);
    EXPECT_EQ(Text(*dialog, kPortType), "Ethernet");
    EXPECT_EQ(Text(*dialog, kIpAddress), "192.168.1.40");
    EXPECT_EQ(Text(*dialog, kIpPort), "9100");
    EXPECT_EQ(Text(*dialog, kVirtual), "COM7");
    EXPECT_TRUE(Shown(*dialog, kAdvanced));
    EXPECT_FALSE(Shown(*dialog, kPortName));
    EXPECT_LT(Top(*dialog, kIpAddress), Top(*dialog, kIpPort));
    EXPECT_LT(Top(*dialog, kIpPort), Top(*dialog, kVirtual));
    EXPECT_FALSE(setup::testing::SaveScreenshot(*dialog, "printer_dialog_ethernet").empty());
    Close(dialog);
}

TEST_F(PrinterDlgTest, NamingDialogs) {
    TRW_REQUIRE_GUI();
    setup::LanguageTable().BuiltInTexts(nullptr);
    auto* alias = new CWxNamingDlg(nullptr, CWxNamingDlg::Kind::kAlias);
    CInputLDN input(*alias, setup::LanguageTable());
    input.deviceName = u"KT5500";
    // The handlers hold the presenter by reference, so the dialog is closed while the presenter
    // still exists. The device name is set before OnInitDialog, because the dialog shows it from
    // then on.
    alias->Handlers([&] { input.OnOk(); }, [&] { input.OnCancel(); });
    input.OnInitDialog();
    alias->Show();
    setup::testing::PumpEvents();
    EXPECT_EQ(alias->GetTitle(), "Input new LDN");
    EXPECT_EQ(alias->FindWindow(input_ldn_ids::kDeviceName)->GetLabel(), "KT5500");
    static_cast<wxTextCtrl*>(alias->FindWindow(input_ldn_ids::kName))->SetValue("Front till");
    EXPECT_FALSE(setup::testing::SaveScreenshot(*alias, "input_ldn_dialog").empty());
    wxCommandEvent ok(wxEVT_BUTTON, input_ldn_ids::kOk);
    alias->ProcessWindowEvent(ok);
    EXPECT_EQ(input.newName, u"Front till");
    Close(alias);

    auto* rename = new CWxNamingDlg(nullptr, CWxNamingDlg::Kind::kRename);
    CNewNameDlg newName(*rename, setup::LanguageTable());
    newName.oldName = u"Front till";
    rename->Handlers([&] { newName.OnOk(); }, [&] { newName.OnCancel(); });
    newName.OnInitDialog();
    rename->Show();
    setup::testing::PumpEvents();
    EXPECT_EQ(rename->GetTitle(), "New Name");
    EXPECT_EQ(rename->FindWindow(new_name_ids::kOldNameLabel)->GetLabel(), "Old Name");
    EXPECT_EQ(static_cast<wxTextCtrl*>(rename->FindWindow(new_name_ids::kOldName))->GetValue(), "Front till");
    EXPECT_EQ(static_cast<wxTextCtrl*>(rename->FindWindow(new_name_ids::kName))->GetValue(), "");
    // A name is typed before Cancel, so the check below proves that a filled field alone does not
    // count as accepted.
    static_cast<wxTextCtrl*>(rename->FindWindow(new_name_ids::kName))->SetValue("Counter");
    EXPECT_FALSE(setup::testing::SaveScreenshot(*rename, "new_name_dialog").empty());
    wxCommandEvent cancel(wxEVT_BUTTON, new_name_ids::kCancel);
    rename->ProcessWindowEvent(cancel);
    EXPECT_FALSE(newName.ok);
    Close(rename);
}

TEST_F(PrinterDlgTest, PageNewOpensTheDialogOverTheMachinesPortsAndOkAddsTheRow) {
    TRW_REQUIRE_GUI();
    setup::LanguageTable().BuiltInTexts(nullptr);
    auto devices = std::make_shared<platform::FakeDeviceList>();
    devices->AddPort(platform::FakeDeviceList::SerialPort(u"COM1"));
    devices->AddPort(platform::FakeDeviceList::SerialPort(u"COM3"));
    // COM8 is on the machine as a virtual port and must be missing from the serial ports offered
    // in the dialog.
    devices->AddPort(platform::FakeDeviceList::VirtualPort(u"COM8"));
    platform::ScopedDeviceList useFake(devices);
    Stored(u"Kitchen", u"COM3", kPortSerial);

    auto* frame = new wxFrame(nullptr, wxID_ANY, "page");
    frame->SetClientSize(frame->ConvertDialogToPixels(wxSize(449, 178)));
    auto* page = static_cast<CWxEntryListPage*>(MakePrinterPage(frame, prn_list_ids::kPage, nullptr));
    page->Show();
    frame->Show();
    setup::testing::PumpEvents();

    // While New's dialog runs modally: it offers the machine's serial ports; the new entry takes COM3,
    // which Kitchen uses, and the question is answered Yes by the default message box.
    std::vector<wxString> offered;
    wxString title;
    // Queued before the click, because the click does not return until the modal dialog ends. The
    // dialog's own event loop runs this function, which fills the fields and presses OK, and that
    // lets the click return.
    page->CallAfter([&] {
        auto* dialog = dynamic_cast<CWxPrinterDlg*>(wxWindow::FindWindowById(kDialog));
        ASSERT_NE(dialog, nullptr);
        title = dialog->GetTitle();
        auto* ports = static_cast<wxChoice*>(dialog->FindWindow(kPortName));
        for (unsigned i = 0; i < ports->GetCount(); ++i) offered.push_back(ports->GetString(i));
        // Row 1 is COM3, the port already stored for Kitchen.
        ports->SetSelection(1);
        static_cast<wxTextCtrl*>(dialog->FindWindow(kName))->SetValue("Counter");
        setup::testing::SaveScreenshot(*dialog, "printer_dialog_from_page");
        wxCommandEvent ok(wxEVT_BUTTON, kOk);
        dialog->ProcessWindowEvent(ok);
    });
    wxCommandEvent click(wxEVT_BUTTON, prn_list_ids::kNew);
    page->FindWindow(prn_list_ids::kNew)->GetEventHandler()->ProcessEvent(click);

    EXPECT_EQ(title, "Printer properties");
    // Each port with what the device list says it is; the entry stores the port's name.
    EXPECT_EQ(offered, (std::vector<wxString>{wxString::FromUTF8("COM1 \u2014 Communications Port"),
                                              wxString::FromUTF8("COM3 \u2014 Communications Port")}));
    wxListCtrl& list = page->List();
    ASSERT_EQ(list.GetItemCount(), 2);
    // The row is taken from the page's selection and not from a fixed index, so the check also
    // shows that the new entry is the selected one.
    EXPECT_EQ(list.GetItemText(page->SelectedRow(), 0), "Counter");
    EXPECT_EQ(list.GetItemText(page->SelectedRow(), 1), "COM3");
    frame->Destroy();
    setup::testing::PumpEvents(50);
}

}  // namespace
}  // namespace editors
