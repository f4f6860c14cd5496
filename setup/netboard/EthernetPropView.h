// What the Ethernet settings dialog shows and reports; the presenter CEthernetProp drives it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace netboard {

/// Dialog and control ids (they double as language text ids).
namespace ethernet_ids {
inline constexpr int kDialog = 17000;
inline constexpr int kBoardList = 1065;
inline constexpr int kSearch = 17006;
inline constexpr int kIpGroup = 17001;
inline constexpr int kIpLabel = 17002;
inline constexpr int kIpAddress = 1071;
inline constexpr int kMaskLabel = 17003;
inline constexpr int kMask = 1066;
inline constexpr int kGatewayLabel = 17004;
inline constexpr int kGateway = 1067;
inline constexpr int kPortLabel = 17008;
inline constexpr int kPort = 1076;
inline constexpr int kDhcp = 17005;
inline constexpr int kUpdate = 17007;
inline constexpr int kOk = 1;
inline constexpr int kCancel = 2;
inline constexpr int kMacColumnText = 17100;
inline constexpr int kIpColumnText = 17101;
/// Controls of ours below the template's: the search's outcome and the Stop button of an update.
inline constexpr int kStatus = 30210;
inline constexpr int kStop = 30211;
/// Their texts (language table ids of the program's own texts).
inline constexpr int kNoBoardFoundText = 30200;
inline constexpr int kBoardsFoundText = 30201;
inline constexpr int kSearchingText = 30202;
inline constexpr int kWaitingText = 30203;
inline constexpr int kStopText = 30204;
inline constexpr int kStoppedText = 30205;
}  // namespace ethernet_ids

/// One row of the board list: the hardware address and the IP address as shown.
struct BoardRow {
    std::string mac;
    std::string ip;
    friend bool operator==(const BoardRow&, const BoardRow&) = default;
};

/// The dialog as the presenter sees it: shows and reports, decides nothing.
class IEthernetPropView {
public:
    virtual ~IEthernetPropView() = default;

    /// Sets the caption (kDialog) or a control's text.
    virtual void SetControlText(int id, const std::string& text) = 0;
    /// Full-row selection and two columns of equal width with these titles.
    virtual void SetupColumns(const std::string& macTitle, const std::string& ipTitle) = 0;
    /// Replaces every row.
    virtual void ShowBoards(const std::vector<BoardRow>& rows) = 0;
    /// Selects and focuses a row (the presenter shows the selected board itself; a selection event the view
    /// reports for it as well does no harm).
    virtual void SelectRow(int row) = 0;
    /// The selected row, -1 when none.
    virtual int SelectedRow() const = 0;

    /// Shows an address in an IP address control ("" empties it).
    virtual void SetAddress(int id, const std::string& text) = 0;
    /// The four fields of an IP address control (an empty field counts 0).
    virtual std::array<std::uint8_t, 4> Address(int id) const = 0;
    /// Puts the focus into one field (0..3) of an IP address control.
    virtual void FocusAddressField(int id, int field) = 0;

    virtual void SetPort(int port) = 0;
    /// The port edit's value; nullopt when its text is not an integer (the presenter also refuses values
    /// outside 0..65535).
    virtual std::optional<int> Port() const = 0;
    virtual void SetDhcp(bool checked) = 0;
    virtual bool Dhcp() const = 0;
    /// Tells the user that the port field needs an integer and puts the focus there.
    virtual void ReportBadPort() = 0;

    virtual void SetWaitCursor(bool on) = 0;
    /// A line under the buttons: what a search found, how long an update has been waiting.
    virtual void SetStatus(const std::string& text) = 0;
    /// While shown, Stop is the one control that takes clicks (Pump hands them to the presenter).
    virtual void ShowStop(bool shown) = 0;
    /// Handles waiting window messages so the dialog stays painted during the protocol's waits.
    virtual void Pump() = 0;
    /// Ends the modal dialog with OK (true) or Cancel.
    virtual void EndDialog(bool ok) = 0;
};

}  // namespace netboard
