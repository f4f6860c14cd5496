// The printer properties dialog as a wx view.
#include "editors/wx/WxPrinterDlg.h"

#include <array>

#include <wx/button.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include "editors/wx/WxEntryListPage.h"
#include "editors/wx/WxNamingDlg.h"
#include "netboard/wx/EthernetPropDialog.h"
#include "platform/Text.h"
#include "shell/LanguageTable.h"
#include "shell/wx/WxDialogLayout.h"
#include "shell/wx/WxText.h"

namespace editors {

using namespace printer_ids;

namespace {

// Shows the printer properties in wx controls and passes every decision to the presenter held in
// m_presenter. The constructor creates the controls, binds their events and calls OnInitDialog
// last; afterwards a user event goes to the presenter, which works on the window through the view
// methods below. The getters read the controls live, so the window keeps no second copy of what is
// being edited. Texts change type in setup::ToWx and setup::FromWx on the way in and out. Showing
// or hiding a control lays the rows of the port group out again, and EndDialog closes the window.
void Fill(wxItemContainer* choice, const std::vector<std::u16string>& items) {
    choice->Clear();
    for (const auto& item : items) choice->Append(setup::ToWx(item));
}

/// The combo box's text, chosen or typed, without blanks around it.
std::u16string ComboText(const wxComboBox* combo) {
    wxString text = combo->GetValue();
    // Trim(true) cuts the blanks on the right, Trim(false) those on the left; blanks inside the
    // text stay.
    text.Trim(true).Trim(false);
    return setup::FromWx(text);
}

/// The rows of the port group, top to bottom: the controls of one row share a line.
constexpr std::array<std::array<int, 3>, 6> kPortRows{{
    {kPortNameLabel, kPortName, 0},
    {kBaudLabel, kBaud, 0},
    {kFlowLabel, kFlow, 0},
    {kIpAddressLabel, kIpAddress, 0},
    {kIpPortLabel, kIpPort, kAdvanced},
    {kVirtualLabel, kVirtual, 0},
}};
// The group box reaches from 92 to 196. Four shown rows start at 122, 139, 156 and 173, and the
// last ends at 173 + 14 = 187; a fifth would start at 190 and run over the edge.
constexpr int kFirstPortRowY = 122;  // dialog units
constexpr int kPortRowStep = 17;

}  // namespace

// The presenter receives *this while the control pointers are still null, so work that touches
// controls has to wait for OnInitDialog at the end of the body.
CWxPrinterDlg::CWxPrinterDlg(wxWindow* parent, const CPrinterSetting& setting,
                             const std::vector<std::u16string>& portsInUse, int ownRow, PortSource ports)
    : wxDialog(parent, kDialog, "Printer Properties"),
      m_labels(*this),
      m_layout(*this, wxSize(291, 223)),
      m_presenter(*this, setup::LanguageTable(), setting, portsInUse, ownRow, std::move(ports)) {
    // The font is set before the first control is made: wx children take over their parent's font
    // when they are created, and wx measures dialog units by the window's font.
    SetFont(setup::MakeLanguageFont(setup::LanguageFont{u"MS Sans Serif", 8}));
    setup::CWxDialogLayout& at = m_layout;

    // OK and Cancel come first: relabelling takes the caption from the last control's id (11xxx). Group
    // boxes are siblings of their controls, so that relabelling reaches every control.
    auto* ok = at.Place(new wxButton(this, kOk, "&OK"), 180, 202, 50, 14);
    at.Place(new wxButton(this, kCancel, "&Cancel"), 234, 202, 50, 14);
    // Enter presses OK.
    ok->SetDefault();
    SetEscapeId(kCancel);  // Escape and the close box press Cancel

    at.Place(new wxStaticBox(this, kPropertiesGroup, "Properties"), 7, 7, 156, 80);
    at.Place(new wxStaticText(this, kNameLabel, "Device Name:"), 14, 22, 54, 8);
    m_name = at.Place(new wxTextCtrl(this, kName, ""), 72, 20, 84, 12);
    at.Place(new wxStaticText(this, kModelLabel, "Model:"), 14, 39, 54, 8);
    m_model = at.Place(new wxChoice(this, kModel), 72, 37, 84, 14);
    // Items are added in the order of ModelChoices, so the selected position is also the index
    // into that list. The paper sizes below follow the same rule with kPaperChoices.
    for (const std::u16string& model : ModelChoices()) m_model->Append(setup::ToWx(model));
    at.Place(new wxStaticText(this, kPaperLabel, "Paper Size:"), 14, 56, 54, 8);
    m_paper = at.Place(new wxChoice(this, kPaper), 72, 54, 84, 14);
    for (const auto& paper : kPaperChoices) m_paper->Append(setup::ToWx(paper.text));
    at.Place(new wxStaticText(this, kPriorityLabel, "Priority:"), 14, 73, 54, 8);
    m_priority = at.Place(new wxChoice(this, kPriority), 72, 71, 84, 14);

    at.Place(new wxStaticBox(this, kPortGroup, "Port Setting"), 7, 92, 156, 104);
    at.Place(new wxStaticText(this, kPortTypeLabel, "Port Type:"), 14, 107, 54, 8);
    m_portType = at.Place(new wxChoice(this, kPortType), 72, 105, 84, 14);
    // The rows of the port group are placed by LayOutPortRows.
    at.Place(new wxStaticText(this, kPortNameLabel, "Port Name:"), 0, 0, 54, 8);
    m_portName = at.Place(new wxComboBox(this, kPortName, ""), 0, 0, 84, 14);
    at.Place(new wxStaticText(this, kBaudLabel, "Baud rate:"), 0, 0, 54, 8);
    m_baud = at.Place(new wxComboBox(this, kBaud, ""), 0, 0, 84, 14);
    // DWORD is not unsigned int on each platform; the cast makes the argument fit %u.
    for (platform::DWORD baud : kBaudChoices) m_baud->Append(wxString::Format("%u", static_cast<unsigned>(baud)));
    at.Place(new wxStaticText(this, kFlowLabel, "Flow Control:"), 0, 0, 54, 8);
    m_flow = at.Place(new wxChoice(this, kFlow), 0, 0, 84, 14);
    at.Place(new wxStaticText(this, kIpAddressLabel, "IP Address:"), 0, 0, 54, 8);
    m_ipAddress = at.Place(new wxTextCtrl(this, kIpAddress, ""), 0, 0, 84, 12);
    at.Place(new wxStaticText(this, kIpPortLabel, "Port Number:"), 0, 0, 54, 8);
    m_ipPort = at.Place(new wxTextCtrl(this, kIpPort, ""), 0, 0, 36, 12);
    auto* advanced = at.Place(new wxButton(this, kAdvanced, "Advanced"), 0, 0, 44, 14);
    at.Place(new wxStaticText(this, kVirtualLabel, "Use Virtual:"), 0, 0, 54, 8);
    m_virtual = at.Place(new wxComboBox(this, kVirtual, ""), 0, 0, 84, 14);

    at.Place(new wxStaticBox(this, kLdnGroup, "LDN"), 170, 7, 114, 189);
    m_aliases = at.Place(new wxListBox(this, kAliases), 177, 20, 100, 150);
    auto* aliasNew = at.Place(new wxButton(this, kAliasNew, "New"), 177, 176, 32, 14);
    auto* aliasRemove = at.Place(new wxButton(this, kAliasRemove, "Remove"), 211, 176, 32, 14);
    auto* aliasRename = at.Place(new wxButton(this, kAliasRename, "Rename"), 245, 176, 32, 14);
    // The rows need real positions before the layout is fitted, as they were all created at 0, 0.
    LayOutPortRows();
    m_layout.Fit();
    // Another language brings captions of other widths, so the layout is fitted again after each
    // relabelling.
    m_labels.OnRelabelled([this] { m_layout.Fit(); });

    m_name->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { m_presenter.OnNameEdited(); });
    // A wait cursor while the port lists are built from the device list.
    m_model->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        wxBusyCursor wait;
        m_presenter.OnModelChanged();
    });
    m_portType->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        wxBusyCursor wait;
        m_presenter.OnPortTypeChanged();
    });
    advanced->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_presenter.OnAdvanced(); });
    aliasNew->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_presenter.OnAliasNew(); });
    aliasRemove->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_presenter.OnAliasRemove(); });
    aliasRename->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_presenter.OnAliasRename(); });
    // Neither of these two handlers closes the window. They tell the presenter, and the window
    // stays open until EndDialog is called, so OnOk can leave it open.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { m_presenter.OnOk(); }, kOk);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { m_presenter.OnCancel(); }, kCancel);

    {
        wxBusyCursor wait;  // the port lists come from the device list
        // Comes after all controls exist and are bound, because the presenter reaches them through
        // the view methods.
        m_presenter.OnInitDialog();
    }
    // Centred last, when filling the lists can no longer change the window's size.
    CentreOnParent();
}

// With three items, 0 to 2 select an item, while -1 and 3 both clear the selection.
void CWxPrinterDlg::Select(wxChoice* choice, int index) {
    choice->SetSelection(index >= 0 && index < static_cast<int>(choice->GetCount()) ? index : wxNOT_FOUND);
}

void CWxPrinterDlg::Select(wxComboBox* combo, int index) {
    if (index >= 0 && index < static_cast<int>(combo->GetCount())) {
        combo->SetSelection(index);
    } else {
        combo->SetSelection(wxNOT_FOUND);
        // Dropping the selection does not have to empty the edit field, so the text is cleared as
        // well.
        combo->ChangeValue("");
    }
}

// y moves on only for a shown row, so hidden rows leave no gap. With just the two IP rows shown,
// the address sits at 122 and the port number at 139, whatever their places in kPortRows.
void CWxPrinterDlg::LayOutPortRows() {
    const int labelX = 14, controlX = 72, buttonX = 112;
    int y = kFirstPortRowY;
    for (const auto& row : kPortRows) {
        wxWindow* control = FindWindow(row[1]);
        // The middle control decides for its whole row; the label and button are moved with it but
        // not shown or hidden here. IsShown tells the control's own state, so this also works
        // before the dialog is on screen.
        if (control == nullptr || !control->IsShown()) continue;
        // Two units lower than the control, as in the fixed rows above the group, so that the
        // caption lines up with the text in the box.
        m_layout.MoveTo(FindWindow(row[0]), labelX, y + 2);
        m_layout.MoveTo(control, controlX, y);
        // 0 marks a row without a third control. The button starts at 112, just right of the 36
        // units wide port number that begins at 72.
        if (row[2] != 0) m_layout.MoveTo(FindWindow(row[2]), buttonX, y - 1);
        y += kPortRowStep;
    }
}

void CWxPrinterDlg::SetAliases(const std::vector<std::u16string>& aliases) {
    // Clearing also drops the selection; a caller that wants a row selected calls SelectAlias
    // afterwards.
    m_aliases->Clear();
    for (const auto& alias : aliases) m_aliases->Append(setup::ToWx(alias));
}

// The list box is the store of the aliases while the dialog is open; they come back in row order.
std::vector<std::u16string> CWxPrinterDlg::Aliases() const {
    std::vector<std::u16string> aliases;
    for (unsigned i = 0; i < m_aliases->GetCount(); ++i)
        aliases.push_back(setup::FromWx(m_aliases->GetString(i)));
    return aliases;
}

void CWxPrinterDlg::FocusControl(int id) {
    // An id without a control is passed over silently.
    if (wxWindow* control = FindWindow(id)) control->SetFocus();
}

std::u16string CWxPrinterDlg::AskNewAlias(const std::u16string& deviceName) {
    return AskAliasName(this, deviceName);
}

std::optional<std::u16string> CWxPrinterDlg::AskNewName(const std::u16string& oldName) {
    // The qualifier is needed: without it the name would find this member, which hides the free
    // function.
    return editors::AskNewName(this, oldName);
}

void CWxPrinterDlg::SetDeviceName(const std::u16string& name) {
    // ChangeValue sends no wxEVT_TEXT, unlike SetValue, so a name set from here does not come back
    // to the presenter as OnNameEdited.
    m_name->ChangeValue(setup::ToWx(name));
}
std::u16string CWxPrinterDlg::DeviceName() const {
    // Returned as typed: blanks around the name stay, other than in the combo box getters.
    return setup::FromWx(m_name->GetValue());
}
void CWxPrinterDlg::SetPortTypeChoices(const std::vector<std::u16string>& choices) {
    // Refilling loses the old selection, so the index has to be set after the choices, not before.
    Fill(m_portType, choices);
}
void CWxPrinterDlg::SetPortNames(const std::vector<std::u16string>& names) {
    Fill(m_portName, names);
    m_layout.Fit();  // the box fits its longest port
}
void CWxPrinterDlg::SetPortNameText(const std::u16string& text) {
    // The selection goes first, since clearing it can blank the edit field and would wipe a text
    // set earlier. The baud and virtual port texts keep the same order.
    m_portName->SetSelection(wxNOT_FOUND);
    m_portName->ChangeValue(setup::ToWx(text));
}
void CWxPrinterDlg::SetBaudText(const std::u16string& text) {
    m_baud->SetSelection(wxNOT_FOUND);
    m_baud->ChangeValue(setup::ToWx(text));
}
void CWxPrinterDlg::SetPriorityChoices(const std::vector<std::u16string>& choices) {
    Fill(m_priority, choices);
}
void CWxPrinterDlg::SetFlowChoices(const std::vector<std::u16string>& choices) {
    Fill(m_flow, choices);
}
std::u16string CWxPrinterDlg::PortNameText() const {
    return ComboText(m_portName);
}
void CWxPrinterDlg::SetVirtualPorts(const std::vector<std::u16string>& names) {
    Fill(m_virtual, names);
    m_layout.Fit();
}
void CWxPrinterDlg::SetVirtualPortText(const std::u16string& text) {
    m_virtual->SetSelection(wxNOT_FOUND);
    m_virtual->ChangeValue(setup::ToWx(text));
}
std::u16string CWxPrinterDlg::BaudText() const {
    return ComboText(m_baud);
}
std::u16string CWxPrinterDlg::VirtualPortText() const {
    return ComboText(m_virtual);
}
void CWxPrinterDlg::SetIpAddress(const std::u16string& text) {
    m_ipAddress->ChangeValue(setup::ToWx(text));
}
std::u16string CWxPrinterDlg::IpAddress() const {
    // The text is neither trimmed nor checked for being an address.
    return setup::FromWx(m_ipAddress->GetValue());
}
void CWxPrinterDlg::SetIpPortText(const std::u16string& text) {
    m_ipPort->ChangeValue(setup::ToWx(text));
}
std::u16string CWxPrinterDlg::IpPortText() const {
    return setup::FromWx(m_ipPort->GetValue());
}

void CWxPrinterDlg::ShowControl(int id, bool shown) {
    wxWindow* control = FindWindow(id);
    // Leaving early when nothing changes saves a new layout for each repeated call.
    if (control == nullptr || control->IsShown() == shown) return;
    control->Show(shown);
    // The rows below a shown or hidden one have to move down or up.
    LayOutPortRows();
}

void CWxPrinterDlg::EnableControl(int id, bool enabled) {
    if (wxWindow* control = FindWindow(id)) control->Enable(enabled);
}

std::optional<EthernetChoice> CWxPrinterDlg::AskEthernet(int model) {
    const auto result = netboard::RunEthernetPropDialog(this, model);
    // No result from the board dialog means no choice, and the fields keep what they had.
    if (!result) return std::nullopt;
    return EthernetChoice{platform::Utf8ToUtf16(result->ipAddress), result->tcpPort};
}

void CWxPrinterDlg::EndDialog(bool ok) {
    // wx allows EndModal only while ShowModal runs; a dialog shown without it is just hidden. The
    // code passed here is what EditPrinter compares with kOk.
    if (IsModal())
        EndModal(ok ? kOk : kCancel);
    else
        Hide();
}

std::optional<std::u16string> CWxPrinterEditor::EditPrinter(CPrinterSetting& setting,
                                                            const std::vector<std::u16string>& portsInUse,
                                                            int ownRow) {
    // The dialog lives on the stack, so the name has to be read before this method returns. The
    // port source is the constructor's default, MachinePorts().
    CWxPrinterDlg dialog(m_parent, setting, portsInUse, ownRow);
    if (dialog.ShowModal() != kOk) return std::nullopt;
    return dialog.Presenter().DeviceName();
}

}  // namespace editors
