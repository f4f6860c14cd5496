// The printer properties dialog with a fake view and fake port lists on a private store: what a new, copied
// and loaded entry shows, the model and port type switches, the checks of OK, the occupied-port question,
// renaming, and the virtual port record written on OK.
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "EditorFakes.h"
#include "common/config/DecimalText.h"
#include "editors/EntryRules.h"
#include "editors/Printer.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "shell/LanguageTable.h"
#include "shell/MessageBox.h"

namespace editors {
namespace {

using namespace printer_ids;
using Names = std::vector<std::u16string>;

// Models the dialog window as plain fields. It sends no notifications: a test changes a field as
// the user would and then calls the matching handler, such as OnModelChanged after setting
// `model`. Calling the handler is what makes the dialog react.
class CFakePrinterView : public IPrinterView, private setup::ILabelledDialog {
public:
    // All controls of the port groups start visible. Shown() can then match a single group only if
    // the dialog has really hidden the others.
    CFakePrinterView() {
        for (int id : AllPortGroupControls()) shown[id] = true;
    }
    // IAliasListView
    void SetAliases(const Names& list) override { aliases = list; }
    Names Aliases() const override { return aliases; }
    int SelectedAlias() const override { return alias; }
    void SelectAlias(int index) override { alias = index; }
    void FocusControl(int id) override { focused = id; }
    std::u16string AskNewAlias(const std::u16string&) override { return typedAlias; }
    // Renaming an alias counts as cancelled throughout these tests; the rename rules are covered
    // with the naming dialogs.
    std::optional<std::u16string> AskNewName(const std::u16string&) override { return std::nullopt; }
    // IPrinterView
    void SetDeviceName(const std::u16string& text) override { name = text; }
    std::u16string DeviceName() const override { return name; }
    void SetModelIndex(int index) override { model = index; }
    int ModelIndex() const override { return model; }
    void SetPaperIndex(int index) override { paper = index; }
    int PaperIndex() const override { return paper; }
    void SetPriorityChoices(const Names& list) override { priorities = list; }
    void SetFlowChoices(const Names& list) override { flows = list; }
    void SetPriorityIndex(int index) override { priority = index; }
    int PriorityIndex() const override { return priority; }
    void SetPortTypeChoices(const Names& list) override { portTypes = list; }
    void SetPortTypeIndex(int index) override { portType = index; }
    int PortTypeIndex() const override { return portType; }
    void SetPortNames(const Names& list) override { portNames = list; }
    // The port field behaves like a combo box with an edit line: choosing a row discards the typed
    // text, and typing clears the chosen row.
    void SetPortNameIndex(int index) override {
        portName = index;
        typedPort.reset();
    }
    void SetPortNameText(const std::u16string& text) override {
        portName = -1;
        typedPort = text;
    }
    // Typed text has priority over the chosen row. A test that sets `portName` directly therefore
    // takes effect only while `typedPort` is unset.
    std::u16string PortNameText() const override { return typedPort ? *typedPort : Text(portNames, portName); }
    void SetVirtualPorts(const Names& list) override { virtualPorts = list; }
    void SetVirtualPortIndex(int index) override {
        virtualPort = index;
        typedVirtual.reset();
    }
    void SetVirtualPortText(const std::u16string& text) override {
        virtualPort = -1;
        typedVirtual = text;
    }
    std::u16string VirtualPortText() const override {
        return typedVirtual ? *typedVirtual : Text(virtualPorts, virtualPort);
    }
    // The speed keeps its text in one place for both ways of setting it. Choosing a row writes
    // that row's number as decimal text, and index -1 empties it.
    void SetBaudIndex(int index) override {
        baud = index;
        typedBaud = index >= 0 ? common::FormatDecimal(static_cast<int>(kBaudChoices[index])) : u"";
    }
    void SetBaudText(const std::u16string& text) override {
        baud = -1;
        typedBaud = text;
    }
    std::u16string BaudText() const override { return typedBaud; }
    void SetFlowIndex(int index) override { flow = index; }
    int FlowIndex() const override { return flow; }
    void SetIpAddress(const std::u16string& text) override { ip = text; }
    std::u16string IpAddress() const override { return ip; }
    void SetIpPortText(const std::u16string& text) override { ipPort = text; }
    std::u16string IpPortText() const override { return ipPort; }
    void ShowControl(int id, bool visible) override { shown[id] = visible; }
    // Stored the other way round so that a control the dialog never touched reads as enabled: a
    // missing map key yields false.
    void EnableControl(int id, bool enabled) override { disabled[id] = !enabled; }
    // Returns what the test prepared and notes for which model the dialog asked; an unset
    // `ethernet` means the sub-dialog was cancelled.
    std::optional<EthernetChoice> AskEthernet(int forModel) override {
        askedModel = forModel;
        return ethernet;
    }
    void EndDialog(bool ok) override { ended = ok; }
    setup::ILabelledDialog& Labels() override { return *this; }

    // Returns the visible controls as a set, so a comparison with a group fails for a control too
    // many as well as for one missing.
    std::set<int> Shown() const {
        std::set<int> ids;
        for (const auto& [id, visible] : shown)
            if (visible) ids.insert(id);
        return ids;
    }
    // Chooses a virtual port by name, as the tests should not depend on its place in the sorted
    // list. The dialog must have filled the list first; a name that is not in it leaves the old
    // index in place.
    void SelectVirtual(const std::u16string& port) {
        typedVirtual.reset();
        for (std::size_t i = 0; i < virtualPorts.size(); ++i)
            if (virtualPorts[i] == port) virtualPort = static_cast<int>(i);
    }

    Names aliases, portTypes, portNames, virtualPorts, priorities, flows;
    // -1 means that nothing is selected, as in a list or combo box.
    int alias = -1, focused = 0, model = -1, paper = -1, priority = -1, portType = -1, portName = -1,
        virtualPort = -1, baud = -1, flow = -1, askedModel = -1;
    std::u16string name, ip, ipPort, typedAlias, typedBaud;
    std::map<int, bool> shown, disabled;
    std::optional<EthernetChoice> ethernet;
    std::optional<bool> ended;
    std::optional<std::u16string> typedVirtual, typedPort;

private:
    // An index outside the list, such as -1 for no selection, gives an empty text instead of
    // reading past the list.
    static std::u16string Text(const Names& list, int index) {
        return index >= 0 && index < static_cast<int>(list.size()) ? list[index] : u"";
    }
    std::vector<Control> Controls() const override { return {}; }
    void SetControlText(std::size_t, const std::u16string&) override {}
    void SetControlFont(std::size_t, const setup::LanguageFont&) override {}
    void SetDialogFont(const setup::LanguageFont&) override {}
    void SetCaption(const std::u16string&) override {}
};

/// Records the questions and answers them with `answer`.
class CQuestions : public setup::IMessageBox {
public:
    CQuestions() { setup::SetMessageBox(this); }
    ~CQuestions() override { setup::SetMessageBox(nullptr); }
    int Show(const std::u16string& text, const std::u16string& caption, unsigned style) override {
        texts.push_back(caption + u"|" + text);
        // The style decides the reply: a box with Yes and No buttons gets the prepared `answer`, a
        // plain message gets OK. One object thus serves both refusals and the question about an
        // occupied port.
        return (style & setup::MB_YESNO) != 0 ? answer : setup::IDOK;
    }
    Names texts;
    int answer = setup::IDYES;
};

// The controls that belong to a serial port. Parallel and USB have no constant here; the tests
// spell out their shorter sets.
const std::set<int> kSerialGroup{kPortNameLabel, kPortName, kBaudLabel, kBaud, kFlowLabel, kFlow};
// Ethernet shows the virtual port next to the address, because the entry is still reached through
// a COM name.
const std::set<int> kEthernetGroup{kIpAddressLabel, kIpAddress,    kIpPort, kIpPortLabel,
                                   kAdvanced,       kVirtualLabel, kVirtual};

// Opens the real dialog on a private store. The port lists come from replaceable functions, so no
// test depends on the ports of the machine it runs on.
class PrinterDialogTest : public testing::CEditorStoreTest {
protected:
    PrinterDialogTest() {
        m_texts.BuiltInTexts(nullptr);
        // Reads `m_serial` when the dialog asks for the ports, not here, so a test can replace the
        // list before it opens a dialog.
        m_ports.serial = [this] { return m_serial; };
        m_ports.parallel = [] { return Names{u"LPT1:", u"LPT2:"}; };
        // Deliberately out of order and with a trailing colon: the dialog has to sort the names
        // and strip the colon before it shows them.
        m_ports.virtualPorts = [] { return Names{u"COM20:", u"COM12:"}; };
        m_ports.usbPrinter = [] { return Names{u"COM30:"}; };
    }
    // The defaults open a new entry: no ports in use and no row of its own. All dialogs of a test
    // work on the same `m_view`, so opening another overwrites what the previous one showed;
    // finish with one dialog before opening the next.
    CPrinter Open(CPrinterSetting setting, const Names& portsInUse = {}, int ownRow = -1) {
        CPrinter dialog(m_view, m_texts, std::move(setting), portsInUse, ownRow, m_ports);
        dialog.OnInitDialog();
        return dialog;
    }
    // Reads the entry back from the store, so the checks see what was written and not what a
    // dialog still holds. EXPECT is used because ASSERT cannot stand in a function that returns a
    // value.
    static CPrinterSetting Loaded(const std::u16string& name) {
        CPrinterSetting setting;
        EXPECT_TRUE(setting.Load(name));
        return setting;
    }
    // Saves through StorePrinterEntry rather than Save. Target port, address and port 9101 are set
    // for every port kind and differ from what a new entry shows, such as port 9100, so a loaded
    // value cannot be mistaken for a default.
    static void Store(const std::u16string& name, const std::u16string& port, int portType = kPortSerial,
                      int model = 0, Names aliases = {}) {
        CPrinterSetting entry;
        entry.name = name;
        entry.interfaceName = port;
        entry.portType = portType;
        entry.model = model;
        entry.targetPort = u"LPT2";
        entry.ipAddress = u"192.168.1.40";
        entry.ipPort = 9101;
        entry.aliases = std::move(aliases);
        // The second argument is the entry's former name, empty for one that is new. No value
        // returned means that storing worked.
        ASSERT_EQ(StorePrinterEntry(entry, u""), std::nullopt);
    }

    setup::CLanguageTable m_texts;
    CFakePrinterView m_view;
    CQuestions m_questions;
    Names m_serial{u"COM1:", u"COM2:"};
    PortSource m_ports;
};

TEST_F(PrinterDialogTest, ANewEntryOpensWithTheDefaults) {
    CPrinterSetting fresh;
    fresh.Reset();
    CPrinter dialog = Open(fresh);
    EXPECT_EQ(m_view.name, u"KT5500");
    EXPECT_EQ(m_view.model, 0);
    // The view knows just the row, so the test looks up the row's text in the same table the
    // dialog uses.
    EXPECT_EQ(kPaperChoices[m_view.paper].text, std::u16string(u"82.5/76"));
    EXPECT_EQ(m_view.priority, 0);
    EXPECT_EQ(m_view.portTypes, (Names{u"Serial", u"Parallel", u"USB", u"Ethernet"}));
    EXPECT_EQ(m_view.portType, 0);
    EXPECT_EQ(kBaudChoices[m_view.baud], 115200);
    EXPECT_EQ(kFlowChoices[m_view.flow], std::u16string(u"RTS/CTS"));
    EXPECT_EQ(m_view.portNames, (Names{u"COM1", u"COM2"}));  // without the ':'
    EXPECT_EQ(m_view.PortNameText(), u"COM1");
    EXPECT_EQ(m_view.Shown(), kSerialGroup);
    EXPECT_FALSE(m_view.disabled[kPaper]);
    EXPECT_TRUE(m_view.aliases.empty());
    // OK with nothing changed must store what was shown. The row shown as 82.5/76 is stored as
    // paper code 5, and RTS/CTS as flow control 1.
    dialog.OnOk();
    EXPECT_EQ(m_view.ended, true);
    EXPECT_EQ(dialog.DeviceName(), u"KT5500");
    CPrinterSetting stored = Loaded(u"KT5500");
    EXPECT_EQ(stored.interfaceName, u"COM1");
    EXPECT_EQ(stored.baudRate, 115200);
    EXPECT_EQ(stored.paperCode, 5);
    EXPECT_EQ(stored.flowControl, 1);
}

TEST_F(PrinterDialogTest, WithoutCom1NoPortIsSelectedAndOkWaitsForOne) {
    m_serial = {u"COM3:", u"COM4:"};
    CPrinterSetting fresh;
    CPrinter dialog = Open(fresh);
    // A new entry would start on COM1. As the list lacks it, nothing is chosen, and the name is
    // not put into the field as text either, unlike the port of a loaded entry.
    EXPECT_EQ(m_view.portName, -1);
    dialog.OnOk();
    EXPECT_FALSE(m_view.ended.has_value());
    EXPECT_EQ(m_view.focused, kPortName);
    EXPECT_TRUE(CPrinterSetting::ListEntries().empty());
    // Row 1 of this list is COM4, the port found in the store at the end.
    m_view.portName = 1;
    m_view.name = u"";  // an empty name is refused first, by the focus alone
    dialog.OnOk();
    EXPECT_EQ(m_view.focused, kName);
    EXPECT_TRUE(m_questions.texts.empty());
    m_view.name = u"Till";
    dialog.OnOk();
    EXPECT_EQ(Loaded(u"Till").interfaceName, u"COM4");
}

TEST_F(PrinterDialogTest, ModelAndPortTypeSwitches) {
    CPrinterSetting fresh;
    CPrinter dialog = Open(fresh);
    // The port type index counts within the choices of the current model. For model 0 these are
    // Serial, Parallel, USB and Ethernet, so 3 is Ethernet.
    m_view.portType = 3;
    dialog.OnPortTypeChanged();
    EXPECT_EQ(m_view.Shown(), kEthernetGroup);
    EXPECT_EQ(m_view.ip, u"");
    EXPECT_EQ(m_view.ipPort, u"9100");
    EXPECT_EQ(m_view.virtualPorts, (Names{u"COM12", u"COM20"}));  // sorted
    EXPECT_EQ(m_view.VirtualPortText(), u"COM12");
    m_view.portType = 2;
    dialog.OnPortTypeChanged();
    EXPECT_EQ(m_view.Shown(), (std::set<int>{kVirtualLabel, kVirtual}));
    // USB offers the USB printer port COM30 in addition to the virtual ports; for Ethernet the
    // list above had just the two virtual ones.
    EXPECT_EQ(m_view.virtualPorts, (Names{u"COM12", u"COM20", u"COM30"}));
    m_view.portType = 1;
    dialog.OnPortTypeChanged();
    // A parallel entry needs two ports: the LPT port the printer is attached to and the virtual
    // COM port it is reached through. It shows no speed or flow control.
    EXPECT_EQ(m_view.Shown(), (std::set<int>{kPortNameLabel, kPortName, kVirtualLabel, kVirtual}));
    EXPECT_EQ(m_view.portNames, (Names{u"LPT1", u"LPT2"}));

    // The model switch renames a new entry until its name is typed, drops "Parallel" for model 1.
    m_view.model = 1;
    dialog.OnModelChanged();
    EXPECT_EQ(m_view.name, u"VX6300TH");
    EXPECT_EQ(m_view.portTypes, (Names{u"Serial", u"USB", u"Ethernet"}));
    EXPECT_EQ(m_view.portType, 0);
    EXPECT_EQ(m_view.Shown(), kSerialGroup);
    EXPECT_TRUE(m_view.disabled[kPaper]);
    // The text alone does not count as typed. OnNameEdited tells the dialog that the user owns the
    // name now, and from then on a model switch leaves it alone.
    m_view.name = u"Mine";
    dialog.OnNameEdited();
    m_view.model = 0;
    dialog.OnModelChanged();
    EXPECT_EQ(m_view.name, u"Mine");
    EXPECT_FALSE(m_view.disabled[kPaper]);

    // An existing entry is never renamed by the model.
    Store(u"Existing", u"COM2");
    CPrinter existing = Open(Loaded(u"Existing"), {u"COM2"}, 0);
    m_view.model = 1;
    existing.OnModelChanged();
    EXPECT_EQ(m_view.name, u"Existing");
}

TEST_F(PrinterDialogTest, LoadedEntriesShowTheirPortAndAddress) {
    Store(u"Net", u"COM20", kPortEthernet);
    Store(u"Par", u"COM12", kPortParallel);
    Store(u"Usb", u"COM30", kPortUsb, 1);
    Store(u"Slow", u"COM2");
    // The Store helper takes no speed or paper, so this entry is loaded again, given two values
    // the dialog's tables lack, and saved.
    CPrinterSetting slow = Loaded(u"Slow");
    slow.baudRate = 14400;  // no speed of a serial port
    slow.paperCode = 42;    // not in the table
    ASSERT_TRUE(slow.Save());

    // The dialog object is discarded at once. That is enough here, since what it showed stays
    // behind in `m_view`.
    Open(Loaded(u"Net"), {}, 0);
    EXPECT_EQ(m_view.portType, 3);
    EXPECT_EQ(m_view.ip, u"192.168.1.40");
    EXPECT_EQ(m_view.ipPort, u"9101");
    EXPECT_EQ(m_view.VirtualPortText(), u"COM20");
    Open(Loaded(u"Par"), {}, 0);
    EXPECT_EQ(m_view.portType, 1);
    // LPT2 is the target port of the entry; its interface name COM12 appears in the virtual port
    // field.
    EXPECT_EQ(m_view.PortNameText(), u"LPT2");
    EXPECT_EQ(m_view.VirtualPortText(), u"COM12");
    Open(Loaded(u"Usb"), {}, 0);
    EXPECT_EQ(m_view.model, 1);
    EXPECT_EQ(m_view.portType, 1);  // USB is model 1's second choice
    EXPECT_EQ(m_view.VirtualPortText(), u"COM30");
    EXPECT_TRUE(m_view.disabled[kPaper]);
    // A driver port the device list does not show keeps its name; OK keeps the entry on it.
    Store(u"Gone", u"COM44", kPortUsb);
    CPrinter gone = Open(Loaded(u"Gone"), {}, 0);
    EXPECT_EQ(m_view.VirtualPortText(), u"COM44");
    gone.OnOk();
    EXPECT_EQ(Loaded(u"Gone").interfaceName, u"COM44");
    // The OK above ended a dialog. The refusals further down check that `ended` is unset, so it
    // has to be cleared here.
    m_view.ended.reset();

    // A parallel entry that its port record made a VX6300TH (no parallel port): the serial choice and group.
    Store(u"ParVx", u"COM12", kPortParallel, 1);
    Open(Loaded(u"ParVx"), {}, 0);
    EXPECT_EQ(m_view.model, 1);
    EXPECT_EQ(m_view.portType, 0);
    EXPECT_EQ(m_view.Shown(), kSerialGroup);
    EXPECT_EQ(m_view.portNames, (Names{u"COM1", u"COM2"}));
    CPrinter dialog = Open(Loaded(u"Slow"), {}, 0);
    // The index is -1 while the text is kept, so the user sees the stored speed even though the
    // list has no row for it. The unknown paper code has no such text and just leaves nothing
    // selected.
    EXPECT_EQ(m_view.baud, -1);
    EXPECT_EQ(m_view.BaudText(), u"14400");  // shown as stored
    EXPECT_EQ(m_view.paper, -1);
    EXPECT_EQ(m_view.PortNameText(), u"COM2");
    // A speed the port cannot be set to is refused with the speeds it can; no speed at all only by the focus.
    const struct {
        const char16_t* typed;
        bool message;
    } refused[] = {{u"14400", true}, {u"fast", true}, {u"0", true}, {u"-9600", true}, {u"4000000", true}, {u"", false}};
    for (const auto& bad : refused) {
        // Cleared on each pass, so the count below belongs to this one input: one message for a
        // wrong speed, none for an empty field.
        m_questions.texts.clear();
        m_view.typedBaud = bad.typed;
        dialog.OnOk();
        EXPECT_EQ(m_view.focused, kBaud);
        EXPECT_FALSE(m_view.ended.has_value());
        ASSERT_EQ(m_questions.texts.size(), bad.message ? 1u : 0u) << platform::Utf16ToUtf8(bad.typed);
        if (bad.message) {
            EXPECT_EQ(m_questions.texts[0], u"KT5500Setup|A serial port cannot be set to " + std::u16string(bad.typed) +
                                                u" baud. Please choose one of: 300 600 1200 2400 4800 9600 19200 "
                                                u"38400 57600 115200 230400.");
        }
    }
    m_view.typedBaud = u"57600";  // typed: a speed of the port
    dialog.OnOk();
    EXPECT_EQ(Loaded(u"Slow").baudRate, 57600);
    EXPECT_EQ(Loaded(u"Slow").paperCode, 42);  // kept when nothing is chosen
}

TEST_F(PrinterDialogTest, ATypedPortAndSpeedAreShownAgainAndSurviveOk) {
    // Ports the device list does not show, typed: reopened they show as stored, and OK stores them unchanged.
    for (const std::u16string port : {u"/dev/ttyUSB0", u"COM9"}) {
        CPrinterSetting entry;
        entry.name = u"Typed";
        entry.interfaceName = port;
        entry.baudRate = 19200;
        ASSERT_TRUE(entry.Save());
        // Both passes save under the same name and share the view. Without the reset the second
        // pass would still see the `ended` of the first.
        m_view.ended.reset();
        CPrinter dialog = Open(Loaded(u"Typed"), {}, 0);
        EXPECT_EQ(m_view.PortNameText(), port);
        EXPECT_EQ(m_view.BaudText(), u"19200");
        dialog.OnOk();
        EXPECT_EQ(m_view.ended, true);
        EXPECT_EQ(Loaded(u"Typed").interfaceName, port);
        EXPECT_EQ(Loaded(u"Typed").baudRate, 19200);
    }
}

TEST_F(PrinterDialogTest, PortListsNameTheDeviceAndStoreThePortName) {
    // The dialog asks with the bare name, without the colon of the port list. An empty answer
    // leaves the port name standing alone, as for COM1.
    m_ports.describe = [](const std::u16string& port) -> std::u16string {
        return port == u"COM2" ? u"/dev/ttyUSB0, FT232R USB UART" : u"";
    };
    CPrinter dialog = Open(CPrinterSetting{}, {}, -1);
    EXPECT_EQ(m_view.portNames, (Names{u"COM1", u"COM2 \u2014 /dev/ttyUSB0, FT232R USB UART"}));
    // The chosen row reads "COM2" followed by its description. What is stored must be the port
    // name in front, as the description is for display.
    m_view.portName = 1;
    m_view.name = u"Adapter";
    dialog.OnOk();
    EXPECT_EQ(Loaded(u"Adapter").interfaceName, u"COM2");
    // Reopened, the entry's port is chosen in the list by its name.
    Open(Loaded(u"Adapter"), {}, 0);
    EXPECT_EQ(m_view.portName, 1);
}

TEST_F(PrinterDialogTest, OccupiedPortIsAskedForAnotherEntryNeverForItsOwn) {
    Store(u"First", u"COM1");
    Store(u"Second", u"COM2");
    // In the order of the rows: First is row 0 on COM1, Second is row 1 on COM2. The row given to
    // Open marks the element that the occupied check has to skip.
    const Names inUse{u"COM1", u"COM2"};

    // Editing an entry on its own port asks nothing.
    CPrinter own = Open(Loaded(u"First"), inUse, 0);
    own.OnOk();
    EXPECT_TRUE(m_questions.texts.empty());
    EXPECT_EQ(m_view.ended, true);

    // A new entry on COM1: No stores nothing and keeps the dialog open; Yes stores.
    m_view.ended.reset();
    // Row -1 skips nothing, so COM1, the default port of a new entry, counts as taken by First.
    CPrinter fresh = Open(CPrinterSetting{}, inUse, -1);
    m_view.name = u"Third";
    m_questions.answer = setup::IDNO;
    fresh.OnOk();
    ASSERT_EQ(m_questions.texts.size(), 1u);
    EXPECT_EQ(m_questions.texts[0], u"Question|" + OccupiedPortQuestion(m_texts, u"COM1"));
    EXPECT_FALSE(m_view.ended.has_value());
    EXPECT_FALSE(PrinterEntryExists(u"Third"));
    // The answer No is not remembered. The same dialog asks again on the next OK, which brings the
    // count to 2, and this time the entry is stored.
    m_questions.answer = setup::IDYES;
    fresh.OnOk();
    EXPECT_EQ(m_questions.texts.size(), 2u);
    EXPECT_EQ(m_view.ended, true);
    EXPECT_EQ(Loaded(u"Third").interfaceName, u"COM1");

    // Moving the second entry onto the first one's port asks.
    CPrinter second = Open(Loaded(u"Second"), inUse, 1);
    // Row 0 of the serial list is COM1. This dialog's own row is 1, so COM1 belongs to another
    // entry and the question comes a third time.
    m_view.portName = 0;
    second.OnOk();
    EXPECT_EQ(m_questions.texts.size(), 3u);
}

TEST_F(PrinterDialogTest, ANewNameMovesTheEntryItsAliasesAndItsDrawers) {
    Store(u"Old", u"COM1", kPortSerial, 0, {u"Till"});
    // A drawer refers to its printer by name. Renaming the printer must therefore rewrite this
    // reference, or the drawer would point to an entry that no longer exists.
    CCashDrawerSetting drawer;
    drawer.name = u"OldCD";
    drawer.printer = u"Old";
    ASSERT_TRUE(drawer.Save());

    CPrinter dialog = Open(Loaded(u"Old"), {u"COM1"}, 0);
    EXPECT_EQ(m_view.aliases, Names{u"Till"});
    // The prepared text is the answer of the alias sub-dialog and has to be set before OnAliasNew.
    // The new alias goes into the list on the dialog and reaches the store with OK.
    m_view.typedAlias = u"Bar";
    dialog.OnAliasNew();
    m_view.name = u"New";
    dialog.OnOk();
    EXPECT_EQ(dialog.DeviceName(), u"New");
    // The old name is gone from the list, so the entry was moved and not copied.
    EXPECT_EQ(CPrinterSetting::ListEntries(), Names{u"New"});
    EXPECT_EQ(CPrinterSetting::ReadAliases(u"New"), (Names{u"Till", u"Bar"}));
    ASSERT_TRUE(drawer.Load(u"OldCD"));
    EXPECT_EQ(drawer.printer, u"New");

    // A store that refuses: the dialog says so, stays open, and the entry keeps its name and aliases.
    CPrinter refused = Open(Loaded(u"New"), {u"COM1"}, 0);
    m_view.name = u"Newer";
    m_view.ended.reset();
    // Earlier steps of this test may have left messages, so the refusal is counted from here.
    const std::size_t messages = m_questions.texts.size();
    // The store refuses from here until the faults are cleared. That happens right after OnOk,
    // before the checks read the store. A failed rename must leave the entry complete under its
    // old name, not half moved.
    ASSERT_TRUE(platform::InjectRegistryFault("full", -1));
    refused.OnOk();
    platform::ClearRegistryFaults();
    EXPECT_FALSE(m_view.ended.has_value());
    EXPECT_EQ(m_questions.texts.size(), messages + 1);
    EXPECT_EQ(CPrinterSetting::ListEntries(), Names{u"New"});
    EXPECT_EQ(CPrinterSetting::ReadAliases(u"New"), (Names{u"Till", u"Bar"}));

    // Cancel stores nothing, aliases included.
    CPrinter cancelled = Open(Loaded(u"New"), {u"COM1"}, 0);
    m_view.alias = 0;
    cancelled.OnAliasRemove();
    m_view.name = u"Other";
    cancelled.OnCancel();
    EXPECT_EQ(m_view.ended, false);
    EXPECT_EQ(CPrinterSetting::ReadAliases(u"New"), (Names{u"Till", u"Bar"}));
}

TEST_F(PrinterDialogTest, OkWritesTheVirtualPortRecordOfUsbAndEthernetEntries) {
    CPrinter usb = Open(CPrinterSetting{});
    // The model comes first: index 1 is USB in the list of model 1, while the list of model 0 has
    // Parallel there.
    m_view.model = 1;
    usb.OnModelChanged();
    m_view.portType = 1;  // USB
    usb.OnPortTypeChanged();
    // Comes after OnPortTypeChanged, which is what puts COM30 into the list.
    m_view.SelectVirtual(u"COM30");
    m_view.name = u"Usb";
    usb.OnOk();
    // The record is read back through the port manager class, independent of the entry. It has to
    // carry the kind of link and the model flag, which is set for model 1 and clear for model 0.
    common::CPortsManager record;
    ASSERT_TRUE(record.LoadConfig(u"COM30"));
    EXPECT_TRUE(record.IsUsbLink());
    EXPECT_TRUE(record.GetModelFlag());
    CPrinterSetting stored = Loaded(u"Usb");
    EXPECT_EQ(stored.portType, kPortUsb);
    EXPECT_EQ(stored.model, 1);

    CPrinter net = Open(CPrinterSetting{});
    m_view.portType = 3;
    net.OnPortTypeChanged();
    m_view.name = u"Net";
    // Nothing typed, an address control with four blank fields, the all-zero address and an
    // address of three parts: each is refused and sends the focus back to the address.
    for (const std::u16string bad : {u"", u"...", u"0.0.0.0", u"10.0.0"}) {
        m_view.ip = bad;
        net.OnOk();
        EXPECT_EQ(m_view.focused, kIpAddress) << platform::Utf16ToUtf8(bad);
    }
    // An empty address from the sub-dialog changes nothing, not even the port. The field still
    // holds "10.0.0", the last refused input of the loop above.
    m_view.ethernet = EthernetChoice{u"", 1};  // the board dialog chose nothing
    net.OnAdvanced();
    EXPECT_EQ(m_view.ip, u"10.0.0");
    // A real choice replaces address and port together, and the number 9105 arrives in the field
    // as text.
    m_view.ethernet = EthernetChoice{u"10.1.2.3", 9105};
    net.OnAdvanced();
    EXPECT_EQ(m_view.askedModel, 0);
    EXPECT_EQ(m_view.ip, u"10.1.2.3");
    EXPECT_EQ(m_view.ipPort, u"9105");
    // The address is valid now, so the check gets as far as the port. 70000 is above 65535, the
    // highest TCP port number.
    m_view.ipPort = u"70000";
    net.OnOk();
    EXPECT_EQ(m_view.focused, kIpPort);
    m_view.ipPort = u"9105";
    m_view.SelectVirtual(u"COM20");
    net.OnOk();
    ASSERT_TRUE(record.LoadConfig(u"COM20"));
    EXPECT_TRUE(record.IsEthernetLink());
    // GetEthernetAddress fills both variables by reference; they must match what was typed, not
    // the defaults.
    std::u16string ip;
    platform::DWORD port = 0;
    record.GetEthernetAddress(ip, port);
    EXPECT_EQ(ip, u"10.1.2.3");
    EXPECT_EQ(port, 9105u);
    EXPECT_FALSE(record.GetModelFlag());

    // Without a virtual port the address is accepted, the interface is empty and no record is written.
    CPrinter bare = Open(CPrinterSetting{});
    m_view.portType = 3;
    bare.OnPortTypeChanged();
    // The switch to Ethernet has already chosen the first virtual port, so the choice has to be
    // taken back by hand to get an entry without one.
    m_view.virtualPort = -1;
    m_view.ip = u"10.9.9.9";
    m_view.name = u"Bare";
    bare.OnOk();
    EXPECT_EQ(Loaded(u"Bare").interfaceName, u"");
    EXPECT_FALSE(record.LoadConfig(u""));
}

}  // namespace
}  // namespace editors
