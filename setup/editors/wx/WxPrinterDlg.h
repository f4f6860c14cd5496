// The printer properties dialog (11000) as a thin wx view, and the printer page's dialogs.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include "editors/Printer.h"
#include "editors/PrnListDlg.h"
#include "shell/wx/WxDialogLayout.h"
#include "shell/wx/WxLabelledDialog.h"

namespace editors {

// A modal wx window that implements the presenter's view interface, and the editor object that
// opens it for the printer page. The presenter sees only IPrinterView and works with indexes and
// UTF-16 texts, so no wx type reaches it through these methods. Lists are filled before an index
// into them is set, as refilling drops the selection. EditPrinter creates a dialog for each call,
// runs it and takes the device name from the presenter on OK.
class CWxPrinterDlg : public wxDialog, public IPrinterView {
public:
    // The presenter is set up and the controls are filled before the constructor returns, so the
    // dialog can be shown straight away. Tests or other callers can hand in their own port source.
    CWxPrinterDlg(wxWindow* parent, const CPrinterSetting& setting,
                  const std::vector<std::u16string>& portsInUse, int ownRow,
                  PortSource ports = MachinePorts());

    // Valid only as long as the dialog, which holds the presenter as a member.
    CPrinter& Presenter() { return m_presenter; }

    void SetAliases(const std::vector<std::u16string>& aliases) override;
    std::vector<std::u16string> Aliases() const override;
    // wxNOT_FOUND, which is -1, when no row is selected; the index getters of the choices below
    // answer the same.
    int SelectedAlias() const override { return m_aliases->GetSelection(); }
    // Goes to wx without the range check of Select, so the index must be a row of the list or
    // wxNOT_FOUND.
    void SelectAlias(int index) override { m_aliases->SetSelection(index); }
    void FocusControl(int id) override;
    std::u16string AskNewAlias(const std::u16string& deviceName) override;
    std::optional<std::u16string> AskNewName(const std::u16string& oldName) override;

    void SetDeviceName(const std::u16string& name) override;
    std::u16string DeviceName() const override;
    // An index outside the list clears the selection, so ModelIndex then answers -1 and not the
    // index that was set.
    void SetModelIndex(int index) override { Select(m_model, index); }
    int ModelIndex() const override { return m_model->GetSelection(); }
    void SetPaperIndex(int index) override { Select(m_paper, index); }
    int PaperIndex() const override { return m_paper->GetSelection(); }
    void SetPriorityChoices(const std::vector<std::u16string>& choices) override;
    void SetFlowChoices(const std::vector<std::u16string>& choices) override;
    void SetPriorityIndex(int index) override { Select(m_priority, index); }
    int PriorityIndex() const override { return m_priority->GetSelection(); }
    void SetPortTypeChoices(const std::vector<std::u16string>& choices) override;
    void SetPortTypeIndex(int index) override { Select(m_portType, index); }
    int PortTypeIndex() const override { return m_portType->GetSelection(); }
    void SetPortNames(const std::vector<std::u16string>& names) override;
    // Picks a listed port; SetPortNameText is for a port that is not in the list. An index outside
    // the list empties the text.
    void SetPortNameIndex(int index) override { Select(m_portName, index); }
    void SetPortNameText(const std::u16string& text) override;
    std::u16string PortNameText() const override;
    void SetVirtualPorts(const std::vector<std::u16string>& names) override;
    void SetVirtualPortIndex(int index) override { Select(m_virtual, index); }
    void SetVirtualPortText(const std::u16string& text) override;
    std::u16string VirtualPortText() const override;
    // The combo boxes have no index getter: their text may be typed, so BaudText and its like are
    // what counts.
    void SetBaudIndex(int index) override { Select(m_baud, index); }
    void SetBaudText(const std::u16string& text) override;
    std::u16string BaudText() const override;
    void SetFlowIndex(int index) override { Select(m_flow, index); }
    int FlowIndex() const override { return m_flow->GetSelection(); }
    void SetIpAddress(const std::u16string& text) override;
    std::u16string IpAddress() const override;
    void SetIpPortText(const std::u16string& text) override;
    std::u16string IpPortText() const override;
    void ShowControl(int id, bool shown) override;
    void EnableControl(int id, bool enabled) override;
    std::optional<EthernetChoice> AskEthernet(int model) override;
    void EndDialog(bool ok) override;
    setup::ILabelledDialog& Labels() override { return m_labels; }

private:
    /// Selects the item, or nothing for an index the choice does not have.
    static void Select(wxChoice* choice, int index);
    /// The same for a combo box whose text can be typed: -1 empties the text.
    static void Select(wxComboBox* combo, int index);
    /// Places the shown rows of the port group one below the other.
    void LayOutPortRows();

    // The controls are wx children of the dialog, which deletes them; these pointers do not own
    // them.
    wxTextCtrl* m_name = nullptr;
    wxChoice* m_model = nullptr;
    wxChoice* m_paper = nullptr;
    wxChoice* m_priority = nullptr;
    wxChoice* m_portType = nullptr;
    wxComboBox* m_portName = nullptr;
    wxComboBox* m_baud = nullptr;
    wxChoice* m_flow = nullptr;
    wxTextCtrl* m_ipAddress = nullptr;
    wxTextCtrl* m_ipPort = nullptr;
    wxComboBox* m_virtual = nullptr;
    wxListBox* m_aliases = nullptr;
    // These two are declared before the presenter, so they are built first and still exist when it
    // is destroyed.
    setup::CWxLabelledDialog m_labels;
    setup::CWxDialogLayout m_layout;
    // Holds a reference to this dialog as its view, so it must not outlive it.
    CPrinter m_presenter;
};

/// The printer page's dialog: the properties dialog runs modally over the page.
class CWxPrinterEditor : public IPrinterEditor {
public:
    explicit CWxPrinterEditor(wxWindow* parent) : m_parent(parent) {}
    std::optional<std::u16string> EditPrinter(CPrinterSetting& setting,
                                              const std::vector<std::u16string>& portsInUse,
                                              int ownRow) override;

private:
    // Not owned; it has to exist whenever EditPrinter is called.
    wxWindow* m_parent;
};

}  // namespace editors
