// The wx view of the Ethernet settings dialog: shows what CEthernetProp says, reports clicks to it.
#pragma once

#include <wx/dialog.h>
#include <wx/listctrl.h>

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "EthernetProp.h"
#include "shell/wx/WxDialogLayout.h"

class wxButton;
class wxCheckBox;
class wxStaticBox;
class wxStaticText;
class wxTextCtrl;

namespace netboard {

class CIpAddressCtrl;

/// The modal dialog (resource 17000, 317 x 122 dialog units). It owns its presenter.
class CEthernetPropDialog final : public wxDialog, public IEthernetPropView {
public:
    CEthernetPropDialog(wxWindow* parent, int model, BoardProtocol protocol, TextLookup texts = {});
    ~CEthernetPropDialog() override;

    CEthernetProp& Presenter() { return m_presenter; }

    // IEthernetPropView
    void SetControlText(int id, const std::string& text) override;
    void SetupColumns(const std::string& macTitle, const std::string& ipTitle) override;
    void ShowBoards(const std::vector<BoardRow>& rows) override;
    void SelectRow(int row) override;
    int SelectedRow() const override;
    void SetAddress(int id, const std::string& text) override;
    std::array<std::uint8_t, 4> Address(int id) const override;
    void FocusAddressField(int id, int field) override;
    void SetPort(int port) override;
    std::optional<int> Port() const override;
    void SetDhcp(bool checked) override;
    bool Dhcp() const override;
    void ReportBadPort() override;
    void SetWaitCursor(bool on) override;
    void SetStatus(const std::string& text) override;
    void ShowStop(bool shown) override;
    void Pump() override;
    void EndDialog(bool ok) override;

private:
    CIpAddressCtrl* AddressCtrl(int id) const;
    /// Lays the dialog out for its texts and font.
    void FitLayout();

    CEthernetProp m_presenter;
    std::unique_ptr<setup::CWxDialogLayout> m_layout;
    wxButton* m_stop = nullptr;
    wxStaticText* m_status = nullptr;
    wxListCtrl* m_list = nullptr;
    CIpAddressCtrl* m_ip = nullptr;
    CIpAddressCtrl* m_mask = nullptr;
    CIpAddressCtrl* m_gateway = nullptr;
    wxTextCtrl* m_port = nullptr;
    wxCheckBox* m_dhcp = nullptr;
    bool m_busy = false;                        // the wait cursor is shown
    bool m_showing = false;                     // the presenter is filling the list: selection events are its own
};

/// What the dialog hands back on OK.
struct EthernetPropResult {
    std::string ipAddress;  ///< empty when none was chosen
    int tcpPort = 0;
};

/// The texts of the program's language table (setup::LanguageTable()), English where it has none.
TextLookup LanguageTableTexts();

/// Entry point for the printer properties dialog: runs the dialog modally for the printer model (0: Orlena
/// boards, 1: Tamsin boards) with the protocol settings in force and the texts given (empty: the program's
/// language table); nullopt when the user cancels.
std::optional<EthernetPropResult> RunEthernetPropDialog(wxWindow* parent, int model, TextLookup texts = {});

}  // namespace netboard
