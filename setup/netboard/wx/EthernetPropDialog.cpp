// The wx view of the Ethernet settings dialog.
#include "EthernetPropDialog.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/evtloop.h>
#include <wx/msgdlg.h>
#include <wx/arrstr.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/valtext.h>

#include <algorithm>
#include <cstdio>

#include "shell/LanguageTable.h"
#include "shell/TextIds.h"
#include "shell/wx/WxDialogLayout.h"
#include "shell/wx/WxLabelledDialog.h"
#include "shell/wx/WxText.h"

namespace netboard {

using namespace ethernet_ids;

/// An IPv4 address in one edit field: digits and dots only; four dotted numbers, a missing or empty number
/// counting 0 and a number above 255 counting 255, as the fields of a Windows IP address control do.
class CIpAddressCtrl final : public wxTextCtrl {
public:
    CIpAddressCtrl(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size)
        : wxTextCtrl(parent, id, "", pos, size, 0, wxTextValidator(wxFILTER_INCLUDE_CHAR_LIST)) {
        auto* validator = static_cast<wxTextValidator*>(GetValidator());
        validator->SetCharIncludes("0123456789.");
        SetMaxLength(15);
    }

    void SetText(const std::string& text) {
        unsigned v[4] = {0, 0, 0, 0};
        const bool ok = !text.empty() && std::sscanf(text.c_str(), "%u.%u.%u.%u", &v[0], &v[1], &v[2], &v[3]) == 4;
        ChangeValue(ok ? wxString::Format("%u.%u.%u.%u", v[0] > 255 ? 255 : v[0], v[1] > 255 ? 255 : v[1],
                                          v[2] > 255 ? 255 : v[2], v[3] > 255 ? 255 : v[3])
                       : wxString());
    }

    std::array<std::uint8_t, 4> Value() const {
        std::array<std::uint8_t, 4> out{};
        const wxArrayString parts = wxSplit(GetValue(), '.', '\0');
        for (std::size_t i = 0; i < 4 && i < parts.size(); ++i) {
            unsigned long v = 0;
            if (!parts[i].ToULong(&v)) v = 0;
            out[i] = static_cast<std::uint8_t>(v > 255 ? 255 : v);
        }
        return out;
    }

    /// Focus with the text of one number (0..3) selected.
    void FocusField(int field) {
        SetFocus();
        const wxString text = GetValue();
        std::size_t start = 0;
        for (int i = 0; i < field; ++i) {
            const std::size_t dot = text.find('.', start);
            // With fewer dots than asked for, the last number present is selected.
            if (dot == wxString::npos) break;
            start = dot + 1;
        }
        // The last number has no dot after it; find then returns npos, which min cuts down to the
        // text's length.
        const std::size_t end = std::min(text.find('.', start), text.length());
        SetSelection(static_cast<long>(start), static_cast<long>(end));
    }
};

// The order of the steps matters: the font is set before the layout is made, since dialog units
// depend on it, and the presenter's OnInitDialog runs only once the controls exist, because most
// view methods use the control pointers without a check.
CEthernetPropDialog::CEthernetPropDialog(wxWindow* parent, int model, BoardProtocol protocol, TextLookup texts)
    : m_presenter(*this, std::move(protocol), std::move(texts)) {
    Create(parent, kDialog, EthernetPropEnglishText(kDialog), wxDefaultPosition, wxDefaultSize,
           wxDEFAULT_DIALOG_STYLE);
    // Dialog units follow the dialog font: the language's font when its file names one, else 8 point.
    const auto& languageFont = setup::LanguageTable().Font();
    SetFont(setup::MakeLanguageFont(languageFont ? *languageFont : setup::LanguageFont{u"MS Shell Dlg", 8}));
    m_presenter.SetModel(model);
    // The template is 122 units high; the other 20 make room for the status text, which runs from
    // 123 to 140.
    m_layout = std::make_unique<setup::CWxDialogLayout>(*this, wxSize(317, 142));
    setup::CWxDialogLayout& at = *m_layout;

    m_list = at.Place(new wxListCtrl(this, kBoardList, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_SINGLE_SEL),
                      6, 7, 160, 97);
    at.Place(new wxButton(this, kSearch, "Search"), 5, 105, 50, 14);
    at.Place(new wxStaticBox(this, kIpGroup, "IP Properties"), 169, 4, 144, 97);
    at.Place(new wxStaticText(this, kIpLabel, "IP Address:"), 174, 14, 44, 8);
    m_ip = at.Place(new CIpAddressCtrl(this, kIpAddress, wxDefaultPosition, wxDefaultSize), 222, 14, 86, 15);
    at.Place(new wxStaticText(this, kMaskLabel, "Subnet Mask:"), 174, 33, 44, 8);
    m_mask = at.Place(new CIpAddressCtrl(this, kMask, wxDefaultPosition, wxDefaultSize), 222, 33, 86, 15);
    at.Place(new wxStaticText(this, kGatewayLabel, "Gateway:"), 174, 53, 44, 8);
    m_gateway = at.Place(new CIpAddressCtrl(this, kGateway, wxDefaultPosition, wxDefaultSize), 222, 52, 86, 15);
    at.Place(new wxStaticText(this, kPortLabel, "Port:"), 174, 73, 39, 9);
    m_port = at.Place(new wxTextCtrl(this, kPort, ""), 222, 71, 32, 15);
    m_dhcp = at.Place(new wxCheckBox(this, kDhcp, "DHCP"), 174, 86, 50, 10);
    at.Place(new wxButton(this, kUpdate, "Update"), 262, 86, 46, 13);
    auto* ok = at.Place(new wxButton(this, wxID_OK, "OK"), 210, 105, 50, 14);
    at.Place(new wxButton(this, wxID_CANCEL, "Cancel"), 263, 105, 50, 14);
    ok->SetDefault();
    // Below the template: Stop beside Search while an update waits, and the outcome of a search.
    m_stop = at.Place(new wxButton(this, kStop, "Stop"), 59, 105, 50, 14);
    // Stop stays hidden until ShowStop; Pump also takes its visibility as the sign that user input
    // may be handled.
    m_stop->Hide();
    m_status = at.Place(new wxStaticText(this, kStatus, ""), 6, 123, 307, 17);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_presenter.OnStop(); }, kStop);

    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_presenter.OnSearch(); }, kSearch);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_presenter.OnUpdate(); }, kUpdate);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_presenter.OnOk(); }, wxID_OK);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_presenter.OnCancel(); }, wxID_CANCEL);
    // The event is not skipped, so the default close handling does not run and the window's close
    // button takes the same path as Cancel.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { m_presenter.OnCancel(); });
    // The list sends the same events for changes made by code as for clicks. The flag keeps
    // ShowBoards and SelectRow from calling back into the presenter while it is still updating the
    // list.
    auto changed = [this](wxListEvent&) {
        if (!m_showing) m_presenter.OnSelectionChanged();
    };
    m_list->Bind(wxEVT_LIST_ITEM_SELECTED, changed);
    m_list->Bind(wxEVT_LIST_ITEM_DESELECTED, changed);

    // Fitting comes after this call, so that it works on the texts and columns the presenter has
    // set.
    m_presenter.OnInitDialog();
    FitLayout();
    CentreOnParent();
}

CEthernetPropDialog::~CEthernetPropDialog() = default;

void CEthernetPropDialog::SetControlText(int id, const std::string& text) {
    const wxString label = wxString::FromUTF8(text);
    if (id == kDialog) {
        SetTitle(label);
        return;
    }
    // The OK and Cancel buttons carry wx's own ids, so the presenter's ids are translated first.
    // An id without a control is ignored.
    wxWindow* control = FindWindow(id == kOk ? wxID_OK : id == kCancel ? wxID_CANCEL : id);
    if (control != nullptr) control->SetLabel(label);
}

void CEthernetPropDialog::SetupColumns(const std::string& macTitle, const std::string& ipTitle) {
    // Each column gets half the client width less a 5 pixel margin: a client width of 165 gives
    // two columns of 80. FitLayout uses the same sum, so change both together.
    const int width = (m_list->GetClientSize().GetWidth() - 5) / 2;
    m_list->DeleteAllColumns();
    m_list->AppendColumn(wxString::FromUTF8(macTitle), wxLIST_FORMAT_LEFT, width);
    m_list->AppendColumn(wxString::FromUTF8(ipTitle), wxLIST_FORMAT_LEFT, width);
}

// Rows are appended in the order given, so a row number in the list is also the index into rows.
// Clearing the list drops the selection; the presenter has to select again through SelectRow.
void CEthernetPropDialog::ShowBoards(const std::vector<BoardRow>& rows) {
    m_showing = true;
    m_list->DeleteAllItems();
    for (const BoardRow& row : rows) {
        const long item = m_list->InsertItem(m_list->GetItemCount(), wxString::FromUTF8(row.mac));
        m_list->SetItem(item, 1, wxString::FromUTF8(row.ip));
    }
    m_showing = false;
}

void CEthernetPropDialog::SelectRow(int row) {
    m_showing = true;
    // The second argument holds the new states and the third the mask of states to change; both
    // bits are in both, so the row becomes selected and focused.
    m_list->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                         wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    m_showing = false;
}

// Gives -1 when no row is selected; the list allows one selection at a time, so the first hit is
// the only one.
int CEthernetPropDialog::SelectedRow() const {
    return static_cast<int>(m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED));
}

// An id other than the three address fields gives nullptr. SetAddress and FocusAddressField then
// do nothing, and Address returns four zeros.
CIpAddressCtrl* CEthernetPropDialog::AddressCtrl(int id) const {
    return id == kIpAddress ? m_ip : id == kMask ? m_mask : id == kGateway ? m_gateway : nullptr;
}

void CEthernetPropDialog::SetAddress(int id, const std::string& text) {
    if (auto* c = AddressCtrl(id)) c->SetText(text);
}

std::array<std::uint8_t, 4> CEthernetPropDialog::Address(int id) const {
    const auto* c = AddressCtrl(id);
    return c != nullptr ? c->Value() : std::array<std::uint8_t, 4>{};
}

void CEthernetPropDialog::FocusAddressField(int id, int field) {
    if (auto* c = AddressCtrl(id)) c->FocusField(field);
}

void CEthernetPropDialog::SetPort(int port) { m_port->ChangeValue(wxString::Format("%d", port)); }

// Blanks around the number are dropped; empty text, "12a" or a number outside the int range gives
// nullopt. The port range is not checked here, so "70000" comes back as 70000.
std::optional<int> CEthernetPropDialog::Port() const {
    long value = 0;
    const wxString text = m_port->GetValue().Strip(wxString::both);
    // Where long has 64 bits, ToLong accepts numbers that the cast to int would cut off, hence the
    // two comparisons.
    if (!text.ToLong(&value) || value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<int>(value);
}

void CEthernetPropDialog::SetDhcp(bool checked) { m_dhcp->SetValue(checked); }
bool CEthernetPropDialog::Dhcp() const { return m_dhcp->GetValue(); }

void CEthernetPropDialog::ReportBadPort() {
    // The wait cursor is lifted while the message box waits for the user and put back afterwards,
    // so the caller finds the state it left. The port text ends up focused and selected, ready to
    // be typed over.
    const bool busy = m_busy;
    if (busy) SetWaitCursor(false);
    wxMessageBox(setup::ToWx(setup::LanguageTable().TextOr(setup::text_ids::kEnterBoardPort)), GetTitle(),
                 wxOK | wxICON_EXCLAMATION, this);
    m_port->SetFocus();
    m_port->SelectAll();
    if (busy) SetWaitCursor(true);
}

// wx counts busy cursor calls, and each begin needs one end. m_busy keeps them paired however
// often the presenter repeats the same value.
void CEthernetPropDialog::SetWaitCursor(bool on) {
    // Clicks and keys wait in the queue until the protocol is done; Pump handles only painting.
    if (on && !m_busy) {
        wxBeginBusyCursor();
        m_busy = true;
    } else if (!on && m_busy) {
        m_busy = false;
        wxEndBusyCursor();
    }
}

void CEthernetPropDialog::Pump() {
    // While Stop is shown it is the one enabled control, and clicks reach it.
    const long categories = m_stop->IsShown() ? (wxEVT_CATEGORY_UI | wxEVT_CATEGORY_USER_INPUT) : wxEVT_CATEGORY_UI;
    // YieldFor handles only the given categories and leaves other events queued. Without an active
    // event loop nothing is pumped.
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) loop->YieldFor(categories);
}

void CEthernetPropDialog::SetStatus(const std::string& text) {
    m_status->SetLabel(wxString::FromUTF8(text));
    // Wrap puts line breaks into the label, so it runs after the text is set and before FitLayout,
    // which needs the final number of lines.
    m_status->Wrap(m_status->GetSize().x);
    FitLayout();  // a third line makes the dialog taller
}

void CEthernetPropDialog::FitLayout() {
    m_layout->Fit();
    // The two columns share the list's width again.
    const int width = (m_list->GetClientSize().GetWidth() - 5) / 2;
    for (int column = 0; column < m_list->GetColumnCount(); ++column) m_list->SetColumnWidth(column, width);
}

// Hiding Stop enables every other direct child again, whatever its state was before, so a control
// disabled for another reason would not stay disabled. The status text is left alone in both
// directions.
void CEthernetPropDialog::ShowStop(bool shown) {
    for (wxWindow* child : GetChildren())
        if (child != m_stop && child != m_status) child->Enable(!shown);
    m_stop->Show(shown);
    if (shown) m_stop->SetFocus();
}

void CEthernetPropDialog::EndDialog(bool ok) {
    // EndModal is valid only during ShowModal. Shown modelessly, the dialog is hidden instead, and
    // its owner learns of the end from the show event and must destroy it.
    if (IsModal()) EndModal(ok ? wxID_OK : wxID_CANCEL);
    else Hide();
}

// The table is consulted on each call, not when the function is made, so a language loaded later
// takes effect. An empty entry falls back to the English text passed in.
TextLookup LanguageTableTexts() {
    return [](int id, const std::string& english) {
        const std::u16string text = setup::LanguageTable().GetText(id);
        return text.empty() ? english : std::string(setup::ToWx(text).ToUTF8().data());
    };
}

// The protocol settings are read anew for each run. The result is copied out of the presenter
// while the dialog, a local object here, still exists.
std::optional<EthernetPropResult> RunEthernetPropDialog(wxWindow* parent, int model, TextLookup texts) {
    CEthernetPropDialog dialog(parent, model, BoardProtocol::Udp(LoadNetBoardSettings()),
                               texts ? std::move(texts) : LanguageTableTexts());
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    return EthernetPropResult{dialog.Presenter().ResultIpAddress(), dialog.Presenter().TcpPort()};
}

}  // namespace netboard
