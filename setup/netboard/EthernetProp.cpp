// CEthernetProp: the behaviour of the Ethernet settings dialog.
#include "EthernetProp.h"

#include <chrono>
#include <cstdio>

#include "common/models/ModelCatalog.h"

namespace netboard {
namespace {

// Runs the Ethernet settings dialog: it searches for boards, shows the selected one, sends edited
// settings and hands an address and port back to the caller. The view holds what the user typed;
// ControlsIntoMembers and MembersIntoControls carry port and DHCP between it and the members,
// while the addresses are read from the view when needed. A row number in the view is also the
// index into m_boards, which ties ShowBoards, SelectRow and OnSelectionChanged together. An update
// ends in a new search that replaces the whole list, unless the user stopped it.
std::string Format(const char* format, std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    // Four fields of three digits with three dots and the terminator take 16 characters, so the
    // buffer holds either address format used here.
    char text[32];
    std::snprintf(text, sizeof text, format, a, b, c, d);
    return text;
}

// Shows the wait cursor for the life of the guard.
class WaitCursor {
public:
    // The destructor turns the cursor off again, so the early returns in Search and OnUpdate need
    // no call of their own.
    explicit WaitCursor(IEthernetPropView& view) : m_view(view) { m_view.SetWaitCursor(true); }
    ~WaitCursor() { m_view.SetWaitCursor(false); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    IEthernetPropView& m_view;
};

/// The text with "%1" replaced.
std::string Replace(std::string text, const std::string& insert) {
    // Only the first "%1" is replaced; a translated text without one comes back unchanged.
    if (const std::size_t at = text.find("%1"); at != std::string::npos) text.replace(at, 2, insert);
    return text;
}

/// The boards a model's printers use (common/models); a model no row names searches as a model other than 0
/// always has, for Tamsin boards.
BoardFamily FamilyOf(int model) {
    const common::ModelRow* row = common::FindModel(model);
    const auto kind = row != nullptr ? row->boardFamily : common::BoardFamilyKind::kTamsin;
    return kind == common::BoardFamilyKind::kOrlena ? BoardFamily::Orlena : BoardFamily::Tamsin;
}

}  // namespace

BoardProtocol BoardProtocol::Udp(const NetBoardSettings& settings) {
    BoardProtocol p;
    // The settings are captured by value, because the returned functions outlive the reference
    // passed in.
    p.find = [settings](BoardFamily family, const PumpFunction& pump, const StopFunction& stop) {
        return FindBoards(family, settings, pump, stop);
    };
    p.send = [settings](const TypeBoardInfo& board, const PumpFunction& pump, const StopFunction& stop) {
        SendBoardSettings(board, settings, pump, stop);
    };
    p.restartWait = [settings](const PumpFunction& pump, const StopFunction& stop) {
        // The wait is made of restartWaits rounds of restartWait ms each; the first round that is
        // stopped ends the rest too.
        for (int i = 0; i < settings.restartWaits; ++i)
            if (!WaitPumping(settings.restartWait, pump, stop)) return;
    };
    return p;
}

// Control ids and pure text ids share this switch, so two of the ids listed here with the same
// value would not compile.
std::string EthernetPropEnglishText(int id) {
    using namespace ethernet_ids;
    switch (id) {
        case kDialog: return "Ethernet Advance Setting";
        case kSearch: return "Search";
        case kIpGroup: return "IP Properties";
        case kIpLabel: return "IP Address:";
        case kMaskLabel: return "Subnet Mask:";
        case kGatewayLabel: return "Gateway:";
        case kPortLabel: return "Port:";
        case kDhcp: return "DHCP";
        case kUpdate: return "Update";
        case kOk: return "OK";
        case kCancel: return "Cancel";
        case kMacColumnText: return "MAC Address";
        case kIpColumnText: return "IP Address";
        case kNoBoardFoundText:
            return "No board answered the search. Check that the printer is switched on and on this network, or "
                   "type its IP address.";
        case kBoardsFoundText: return "%1 board(s) found.";
        case kSearchingText: return "Searching for boards...";
        case kWaitingText: return "Waiting for the board to restart: %1 s";
        case kStopText: return "Stop";
        case kStoppedText: return "Stopped.";
        default: return {};
    }
}

CEthernetProp::CEthernetProp(IEthernetPropView& view, BoardProtocol protocol, TextLookup texts)
    : m_view(view), m_protocol(std::move(protocol)), m_texts(std::move(texts)) {}

// The English text is fetched first because the lookup takes it as its default; without a lookup
// it is the answer.
std::string CEthernetProp::Text(int id) const {
    const std::string english = EthernetPropEnglishText(id);
    return m_texts ? m_texts(id, english) : english;
}

// The function holds this presenter by pointer and must not be kept beyond its life.
PumpFunction CEthernetProp::Pump() {
    return [this] { m_view.Pump(); };
}

void CEthernetProp::OnInitDialog() {
    using namespace ethernet_ids;
    for (int id : {kDialog, kSearch, kIpGroup, kIpLabel, kMaskLabel, kGatewayLabel, kPortLabel, kDhcp, kUpdate, kOk,
                   kCancel, kStop})
        m_view.SetControlText(id, Text(id));
    m_view.SetupColumns(Text(kMacColumnText), Text(kIpColumnText));
    MembersIntoControls();
}

void CEthernetProp::OnSearch() { Search(nullptr); }

// A null keep selects the first row; OnUpdate passes the hardware address of the board it has just
// changed.
void CEthernetProp::Search(const std::array<std::uint8_t, 6>* keep) {
    using namespace ethernet_ids;
    WaitCursor wait(m_view);
    m_view.SetStatus(Text(kSearchingText));
    // The old boards are destroyed here, so no reference into the list may be used after this, and
    // the list stays empty while find runs and pumps the view.
    m_boards.clear();
    m_boards = m_protocol.find(FamilyOf(m_model), Pump(), {});
    std::vector<BoardRow> rows;
    for (const auto& b : m_boards) {
        // Six pairs of hex digits and five colons make 17 characters, plus the terminator.
        char mac[18];
        std::snprintf(mac, sizeof mac, "%02X:%02X:%02X:%02X:%02X:%02X", b->MacByte(0), b->MacByte(1), b->MacByte(2),
                      b->MacByte(3), b->MacByte(4), b->MacByte(5));
        rows.push_back({mac, Format("%u.%u.%u.%u", b->IpByte(0), b->IpByte(1), b->IpByte(2), b->IpByte(3))});
    }
    m_view.ShowBoards(rows);
    if (rows.empty()) {
        // Nothing to show: the address typed before stays, so that OK still hands it back.
        m_view.SetStatus(Text(kNoBoardFoundText));
        return;
    }
    m_view.SetStatus(Replace(Text(kBoardsFoundText), std::to_string(rows.size())));
    int row = 0;
    for (std::size_t i = 0; keep != nullptr && i < m_boards.size(); ++i) {
        bool same = true;
        // All six bytes must agree. The hardware address is compared, not the IP address, which
        // the update may have changed.
        for (int b = 0; b < 6; ++b) same = same && m_boards[i]->MacByte(b) == (*keep)[static_cast<std::size_t>(b)];
        if (same) {
            row = static_cast<int>(i);
            break;
        }
    }
    m_view.SelectRow(row);
    // Called directly so that the fields are filled whether or not the view reports the selection
    // made by SelectRow.
    OnSelectionChanged();
}

void CEthernetProp::OnSelectionChanged() {
    using namespace ethernet_ids;
    const int row = m_view.SelectedRow();
    // Covers both no selection (-1) and a row beyond the list; the fields then go back to empty
    // addresses, the default port and DHCP off.
    if (row < 0 || static_cast<std::size_t>(row) >= m_boards.size()) {
        m_view.SetAddress(kIpAddress, "");
        m_view.SetAddress(kMask, "");
        m_view.SetAddress(kGateway, "");
        m_tcpPort = kDefaultPort;
        m_dhcp = 0;
        MembersIntoControls();
        return;
    }
    const TypeBoardInfo& b = *m_boards[static_cast<std::size_t>(row)];
    m_view.SetAddress(kIpAddress, Format("%u.%u.%u.%u", b.IpByte(0), b.IpByte(1), b.IpByte(2), b.IpByte(3)));
    m_view.SetAddress(kMask, Format("%03u.%03u.%03u.%03u", b.MaskByte(0), b.MaskByte(1), b.MaskByte(2), b.MaskByte(3)));
    m_view.SetAddress(kGateway,
                      Format("%03u.%03u.%03u.%03u", b.GatewayByte(0), b.GatewayByte(1), b.GatewayByte(2), b.GatewayByte(3)));
    m_dhcp = b.DhcpOn() ? 1 : 0;
    m_tcpPort = b.TcpPort();
    MembersIntoControls();
}

void CEthernetProp::OnUpdate() {
    using namespace ethernet_ids;
    const int row = m_view.SelectedRow();
    if (row < 0 || static_cast<std::size_t>(row) >= m_boards.size()) return;
    WaitCursor wait(m_view);
    // The port is checked before the board is touched, so a refused port leaves its descriptor as
    // it was.
    if (!ControlsIntoMembers()) return;
    TypeBoardInfo& board = *m_boards[static_cast<std::size_t>(row)];
    // Copied out because the search at the end destroys this board, and the address is needed to
    // find it again.
    std::array<std::uint8_t, 6> mac{};
    for (int b = 0; b < 6; ++b) mac[static_cast<std::size_t>(b)] = board.MacByte(b);
    // A model without a catalog row changes nothing in the board; below, it gets the restart wait
    // in place of a send.
    if (const common::ModelRow* modelRow = common::FindModel(m_model)) {
        const auto ip = m_view.Address(kIpAddress);
        board.SetIp(ip);
        if (ip[0] == 0) {
            m_view.FocusAddressField(kIpAddress, 0);
            return;
        }
        board.SetMask(m_view.Address(kMask));
        board.SetGateway(m_view.Address(kGateway));
        // DHCP is set for Tamsin boards only; an Orlena board keeps the state it reported.
        if (modelRow->boardFamily == common::BoardFamilyKind::kTamsin) {
            if (!ControlsIntoMembers()) return;
            board.SetDhcp(m_view.Dhcp());
        }
        // ControlsIntoMembers has limited the port to 0..65535, so the cast loses nothing.
        board.SetTcpPort(static_cast<std::uint16_t>(m_tcpPort));
    }
    // The board restarts with its new settings: a wait of seconds, shown as it passes, which Stop ends.
    m_stopRequested = false;
    m_view.ShowStop(true);
    const auto started = std::chrono::steady_clock::now();
    // Starting at -1 makes the first call write the status at 0 s; after that it is written only
    // when the whole second changes, however often the pump runs.
    long shown = -1;
    // The lambda refers to the local variable shown, so send and restartWait may use it only until
    // they return.
    const PumpFunction progress = [this, started, &shown] {
        m_view.Pump();
        const long seconds = static_cast<long>(
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count());
        if (seconds != shown) {
            shown = seconds;
            m_view.SetStatus(Replace(Text(ethernet_ids::kWaitingText), std::to_string(seconds)));
        }
    };
    // The view's Pump hands the click on Stop to OnStop, which sets the flag read here; the waits
    // therefore have to call the pump for Stop to work.
    const StopFunction stop = [this] { return m_stopRequested; };
    progress();
    if (common::FindModel(m_model) != nullptr)
        m_protocol.send(board, progress, stop);
    else if (m_protocol.restartWait)
        m_protocol.restartWait(progress, stop);
    m_view.ShowStop(false);
    // A stopped update skips the search, so the list and the selection remain, with the edited
    // values in the board object.
    if (m_stopRequested) {
        m_view.SetStatus(Text(ethernet_ids::kStoppedText));
        return;
    }
    Search(&mac);
}

void CEthernetProp::OnOk() {
    // The address comes from the control, not from the list, so one typed without any search is
    // handed back too.
    const auto ip = m_view.Address(ethernet_ids::kIpAddress);
    m_resultIp = Format("%u.%u.%u.%u", ip[0], ip[1], ip[2], ip[3]);
    if (m_resultIp == "0.0.0.0") m_resultIp.clear();
    // A refused port keeps the dialog open; the result address is then formed anew at the next OK.
    if (!ControlsIntoMembers()) return;
    m_view.EndDialog(true);
}

void CEthernetProp::OnCancel() { m_view.EndDialog(false); }

void CEthernetProp::MembersIntoControls() {
    m_view.SetPort(m_tcpPort);
    m_view.SetDhcp(m_dhcp != 0);
}

bool CEthernetProp::ControlsIntoMembers() {
    const auto port = m_view.Port();
    // The port goes into two bytes of the board's settings: anything outside 0..65535 is refused like text.
    if (!port || *port < 0 || *port > 65535) {
        m_view.ReportBadPort();
        return false;
    }
    m_tcpPort = *port;
    m_dhcp = m_view.Dhcp() ? 1 : 0;
    return true;
}

}  // namespace netboard
