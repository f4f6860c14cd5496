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
#include "shell/wx/WxText.h"

namespace editors {

using namespace printer_ids;

namespace {

void Fill(wxItemContainer* choice, const std::vector<std::u16string>& items) {
    choice->Clear();
    for (const auto& item : items) choice->Append(setup::ToWx(item));
}

/// The combo box's text, chosen or typed, without blanks around it.
std::u16string ComboText(const wxComboBox* combo) {
    wxString text = combo->GetValue();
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
constexpr int kFirstPortRowY = 122;  // dialog units
constexpr int kPortRowStep = 17;

}  // namespace

CWxPrinterDlg::CWxPrinterDlg(wxWindow* parent, const CPrinterSetting& setting,
                             const std::vector<std::u16string>& portsInUse, int ownRow, PortSource ports)
    : wxDialog(parent, kDialog, "Printer Properties"),
      m_labels(*this),
      m_presenter(*this, setup::LanguageTable(), setting, portsInUse, ownRow, std::move(ports)) {
    SetFont(setup::MakeLanguageFont(setup::LanguageFont{u"MS Sans Serif", 8}));
    SetClientSize(ConvertDialogToPixels(wxSize(291, 223)));
    auto at = [this](int x, int y) { return ConvertDialogToPixels(wxPoint(x, y)); };
    auto size = [this](int w, int h) { return ConvertDialogToPixels(wxSize(w, h)); };

    // OK and Cancel come first: relabelling takes the caption from the last control's id (11xxx). Group
    // boxes are siblings of their controls, so that relabelling reaches every control.
    auto* ok = new wxButton(this, kOk, "&OK", at(180, 202), size(50, 14));
    new wxButton(this, kCancel, "&Cancel", at(234, 202), size(50, 14));
    ok->SetDefault();
    SetEscapeId(kCancel);  // Escape and the close box press Cancel

    new wxStaticBox(this, kPropertiesGroup, "Properties", at(7, 7), size(156, 80));
    new wxStaticText(this, kNameLabel, "Device Name:", at(14, 22), size(54, 8));
    m_name = new wxTextCtrl(this, kName, "", at(72, 20), size(84, 12));
    new wxStaticText(this, kModelLabel, "Model:", at(14, 39), size(54, 8));
    m_model = new wxChoice(this, kModel, at(72, 37), size(84, 14));
    for (const char16_t* model : kModelChoices) m_model->Append(setup::ToWx(model));
    new wxStaticText(this, kPaperLabel, "Paper Size:", at(14, 56), size(54, 8));
    m_paper = new wxChoice(this, kPaper, at(72, 54), size(84, 14));
    for (const auto& paper : kPaperChoices) m_paper->Append(setup::ToWx(paper.text));
    new wxStaticText(this, kPriorityLabel, "Priority:", at(14, 73), size(54, 8));
    m_priority = new wxChoice(this, kPriority, at(72, 71), size(84, 14));
    for (const char16_t* priority : kPriorityChoices) m_priority->Append(setup::ToWx(priority));

    new wxStaticBox(this, kPortGroup, "Port Setting", at(7, 92), size(156, 104));
    new wxStaticText(this, kPortTypeLabel, "Port Type:", at(14, 107), size(54, 8));
    m_portType = new wxChoice(this, kPortType, at(72, 105), size(84, 14));
    new wxStaticText(this, kPortNameLabel, "Port Name:", wxDefaultPosition, size(54, 8));
    m_portName = new wxComboBox(this, kPortName, "", wxDefaultPosition, size(84, 14));
    new wxStaticText(this, kBaudLabel, "Baud rate:", wxDefaultPosition, size(54, 8));
    m_baud = new wxComboBox(this, kBaud, "", wxDefaultPosition, size(84, 14));
    for (int baud : kBaudChoices) m_baud->Append(wxString::Format("%d", baud));
    new wxStaticText(this, kFlowLabel, "Flow Control:", wxDefaultPosition, size(54, 8));
    m_flow = new wxChoice(this, kFlow, wxDefaultPosition, size(84, 14));
    for (const char16_t* flow : kFlowChoices) m_flow->Append(setup::ToWx(flow));
    new wxStaticText(this, kIpAddressLabel, "IP Address:", wxDefaultPosition, size(54, 8));
    m_ipAddress = new wxTextCtrl(this, kIpAddress, "", wxDefaultPosition, size(84, 12));
    new wxStaticText(this, kIpPortLabel, "Port Number:", wxDefaultPosition, size(54, 8));
    m_ipPort = new wxTextCtrl(this, kIpPort, "", wxDefaultPosition, size(36, 12));
    auto* advanced = new wxButton(this, kAdvanced, "Advanced", wxDefaultPosition, size(44, 14));
    new wxStaticText(this, kVirtualLabel, "Use Virtual:", wxDefaultPosition, size(54, 8));
    m_virtual = new wxComboBox(this, kVirtual, "", wxDefaultPosition, size(84, 14));

    new wxStaticBox(this, kLdnGroup, "LDN", at(170, 7), size(114, 189));
    m_aliases = new wxListBox(this, kAliases, at(177, 20), size(100, 150));
    auto* aliasNew = new wxButton(this, kAliasNew, "New", at(177, 176), size(32, 14));
    auto* aliasRemove = new wxButton(this, kAliasRemove, "Remove", at(211, 176), size(32, 14));
    auto* aliasRename = new wxButton(this, kAliasRename, "Rename", at(245, 176), size(32, 14));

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
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { m_presenter.OnOk(); }, kOk);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { m_presenter.OnCancel(); }, kCancel);

    {
        wxBusyCursor wait;  // the port lists come from the device list
        m_presenter.OnInitDialog();
    }
    CentreOnParent();
}

void CWxPrinterDlg::Select(wxChoice* choice, int index) {
    choice->SetSelection(index >= 0 && index < static_cast<int>(choice->GetCount()) ? index : wxNOT_FOUND);
}

void CWxPrinterDlg::Select(wxComboBox* combo, int index) {
    if (index >= 0 && index < static_cast<int>(combo->GetCount())) {
        combo->SetSelection(index);
    } else {
        combo->SetSelection(wxNOT_FOUND);
        combo->ChangeValue("");
    }
}

void CWxPrinterDlg::LayOutPortRows() {
    const int labelX = 14, controlX = 72, buttonX = 112;
    int y = kFirstPortRowY;
    for (const auto& row : kPortRows) {
        wxWindow* control = FindWindow(row[1]);
        if (control == nullptr || !control->IsShown()) continue;
        FindWindow(row[0])->Move(ConvertDialogToPixels(wxPoint(labelX, y + 2)));
        control->Move(ConvertDialogToPixels(wxPoint(controlX, y)));
        if (row[2] != 0) FindWindow(row[2])->Move(ConvertDialogToPixels(wxPoint(buttonX, y - 1)));
        y += kPortRowStep;
    }
}

void CWxPrinterDlg::SetAliases(const std::vector<std::u16string>& aliases) {
    m_aliases->Clear();
    for (const auto& alias : aliases) m_aliases->Append(setup::ToWx(alias));
}

std::vector<std::u16string> CWxPrinterDlg::Aliases() const {
    std::vector<std::u16string> aliases;
    for (unsigned i = 0; i < m_aliases->GetCount(); ++i)
        aliases.push_back(setup::FromWx(m_aliases->GetString(i)));
    return aliases;
}

void CWxPrinterDlg::FocusControl(int id) {
    if (wxWindow* control = FindWindow(id)) control->SetFocus();
}

std::u16string CWxPrinterDlg::AskNewAlias(const std::u16string& deviceName) {
    return AskAliasName(this, deviceName);
}

std::optional<std::u16string> CWxPrinterDlg::AskNewName(const std::u16string& oldName) {
    return editors::AskNewName(this, oldName);
}

void CWxPrinterDlg::SetDeviceName(const std::u16string& name) {
    m_name->ChangeValue(setup::ToWx(name));
}
std::u16string CWxPrinterDlg::DeviceName() const {
    return setup::FromWx(m_name->GetValue());
}
void CWxPrinterDlg::SetPortTypeChoices(const std::vector<std::u16string>& choices) {
    Fill(m_portType, choices);
}
void CWxPrinterDlg::SetPortNames(const std::vector<std::u16string>& names) {
    Fill(m_portName, names);
}
std::u16string CWxPrinterDlg::PortNameText() const {
    return ComboText(m_portName);
}
void CWxPrinterDlg::SetVirtualPorts(const std::vector<std::u16string>& names) {
    Fill(m_virtual, names);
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
    if (control == nullptr || control->IsShown() == shown) return;
    control->Show(shown);
    LayOutPortRows();
}

void CWxPrinterDlg::EnableControl(int id, bool enabled) {
    if (wxWindow* control = FindWindow(id)) control->Enable(enabled);
}

std::optional<EthernetChoice> CWxPrinterDlg::AskEthernet(int model) {
    const auto result = netboard::RunEthernetPropDialog(this, model);
    if (!result) return std::nullopt;
    return EthernetChoice{platform::Utf8ToUtf16(result->ipAddress), result->tcpPort};
}

void CWxPrinterDlg::EndDialog(bool ok) {
    if (IsModal())
        EndModal(ok ? kOk : kCancel);
    else
        Hide();
}

std::optional<std::u16string> CWxPrinterEditor::EditPrinter(CPrinterSetting& setting,
                                                            const std::vector<std::u16string>& portsInUse,
                                                            int ownRow) {
    CWxPrinterDlg dialog(m_parent, setting, portsInUse, ownRow);
    if (dialog.ShowModal() != kOk) return std::nullopt;
    return dialog.Presenter().DeviceName();
}

void CWxPrinterEditor::TestPrinter(const std::u16string& name, const std::u16string& modelText) {
    if (const auto& test = GetDeviceTests().printer) test(m_parent, name, modelText);
}

}  // namespace editors
