// CEthernetProp: the behaviour of the Ethernet settings dialog.
#include "EthernetProp.h"

#include <cstdio>

namespace netboard {
namespace {

std::string Format(const char* format, std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    char text[32];
    std::snprintf(text, sizeof text, format, a, b, c, d);
    return text;
}

// Shows the wait cursor for the life of the guard.
class WaitCursor {
public:
    explicit WaitCursor(IEthernetPropView& view) : m_view(view) { m_view.SetWaitCursor(true); }
    ~WaitCursor() { m_view.SetWaitCursor(false); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    IEthernetPropView& m_view;
};

}  // namespace

BoardProtocol BoardProtocol::Udp(const NetBoardSettings& settings) {
    BoardProtocol p;
    p.find = [settings](BoardFamily family, const PumpFunction& pump) { return FindBoards(family, settings, pump); };
    p.send = [settings](const TypeBoardInfo& board, const PumpFunction& pump) {
        SendBoardSettings(board, settings, pump);
    };
    p.restartWait = [settings](const PumpFunction& pump) {
        for (int i = 0; i < settings.restartWaits; ++i) WaitPumping(settings.restartWait, pump);
    };
    return p;
}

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
        default: return {};
    }
}

CEthernetProp::CEthernetProp(IEthernetPropView& view, BoardProtocol protocol, TextLookup texts)
    : m_view(view), m_protocol(std::move(protocol)), m_texts(std::move(texts)) {}

std::string CEthernetProp::Text(int id) const {
    const std::string english = EthernetPropEnglishText(id);
    return m_texts ? m_texts(id, english) : english;
}

PumpFunction CEthernetProp::Pump() {
    return [this] { m_view.Pump(); };
}

void CEthernetProp::OnInitDialog() {
    using namespace ethernet_ids;
    for (int id : {kDialog, kSearch, kIpGroup, kIpLabel, kMaskLabel, kGatewayLabel, kPortLabel, kDhcp, kUpdate, kOk,
                   kCancel})
        m_view.SetControlText(id, Text(id));
    m_view.SetupColumns(Text(kMacColumnText), Text(kIpColumnText));
    MembersIntoControls();
}

void CEthernetProp::OnSearch() {
    WaitCursor wait(m_view);
    m_boards.clear();
    m_boards = m_protocol.find(m_model != 0 ? BoardFamily::Tamsin : BoardFamily::Orlena, Pump());
    std::vector<BoardRow> rows;
    for (const auto& b : m_boards) {
        char mac[18];
        std::snprintf(mac, sizeof mac, "%02X:%02X:%02X:%02X:%02X:%02X", b->MacByte(0), b->MacByte(1), b->MacByte(2),
                      b->MacByte(3), b->MacByte(4), b->MacByte(5));
        rows.push_back({mac, Format("%u.%u.%u.%u", b->IpByte(0), b->IpByte(1), b->IpByte(2), b->IpByte(3))});
    }
    m_view.ShowBoards(rows);
    if (!rows.empty()) m_view.SelectRow(0);
    OnSelectionChanged();
}

void CEthernetProp::OnSelectionChanged() {
    using namespace ethernet_ids;
    const int row = m_view.SelectedRow();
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
    if (!ControlsIntoMembers()) return;
    TypeBoardInfo& board = *m_boards[static_cast<std::size_t>(row)];
    if (m_model == 0 || m_model == 1) {
        const auto ip = m_view.Address(kIpAddress);
        board.SetIp(ip);
        if (ip[0] == 0) {
            m_view.FocusAddressField(kIpAddress, 0);
            return;
        }
        board.SetMask(m_view.Address(kMask));
        board.SetGateway(m_view.Address(kGateway));
        if (m_model == 1) {
            if (!ControlsIntoMembers()) return;
            board.SetDhcp(m_view.Dhcp());
        }
        board.SetTcpPort(static_cast<std::uint16_t>(m_tcpPort));
        m_protocol.send(board, Pump());
    } else if (m_protocol.restartWait) {
        m_protocol.restartWait(Pump());
    }
    OnSearch();
}

void CEthernetProp::OnOk() {
    const auto ip = m_view.Address(ethernet_ids::kIpAddress);
    m_resultIp = Format("%u.%u.%u.%u", ip[0], ip[1], ip[2], ip[3]);
    if (m_resultIp == "0.0.0.0") m_resultIp.clear();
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
