// CEthernetProp: the behaviour of the Ethernet settings dialog (search, show, update, OK), without wx types.
#pragma once

#include <functional>
#include <string>

#include "BoardFinder.h"
#include "EthernetPropView.h"

namespace netboard {

/// The language text of an id, or the given English default when the table has none.
using TextLookup = std::function<std::string(int id, const std::string& english)>;

/// The protocol operations the dialog uses; the defaults run the UDP protocol with the settings in force. Each
/// ends its waits early once the stop function says so.
struct BoardProtocol {
    std::function<BoardList(BoardFamily, const PumpFunction&, const StopFunction&)> find;
    std::function<void(const TypeBoardInfo&, const PumpFunction&, const StopFunction&)> send;
    /// The wait after an update that sent nothing (a model with no board family).
    std::function<void(const PumpFunction&, const StopFunction&)> restartWait;

    static BoardProtocol Udp(const NetBoardSettings& settings);
};

/// The English texts of the dialog by id.
std::string EthernetPropEnglishText(int id);

/// Presenter of the Ethernet settings dialog. For the caller (the printer properties dialog): construct, set
/// the model, run the view modally; after OK read ResultIpAddress() (empty when none was chosen) and
/// TcpPort(). Runs on the user-interface thread.
class CEthernetProp {
public:
    static constexpr int kDefaultPort = 9100;

    CEthernetProp(IEthernetPropView& view, BoardProtocol protocol, TextLookup texts = {});

    /// 0 selects the Orlena family, 1 the Tamsin family; set before the dialog opens.
    void SetModel(int model) { m_model = model; }
    int Model() const { return m_model; }

    void OnInitDialog();
    void OnSearch();
    void OnSelectionChanged();
    void OnUpdate();
    void OnOk();
    void OnCancel();
    /// Stop, shown while an update runs: ends its waits; the board list stays as it was.
    void OnStop() { m_stopRequested = true; }

    const std::string& ResultIpAddress() const { return m_resultIp; }
    int TcpPort() const { return m_tcpPort; }
    int Dhcp() const { return m_dhcp; }
    const BoardList& Boards() const { return m_boards; }

private:
    std::string Text(int id) const;
    /// Searches and shows the boards; selects the board with that hardware address when it is found again,
    /// else the first.
    void Search(const std::array<std::uint8_t, 6>* keep);
    void MembersIntoControls();
    /// False (reported by the view) when the port is not an integer.
    bool ControlsIntoMembers();
    PumpFunction Pump();

    IEthernetPropView& m_view;
    BoardProtocol m_protocol;
    TextLookup m_texts;
    BoardList m_boards;
    int m_model = 0;
    int m_tcpPort = 0;
    int m_dhcp = 0;
    std::string m_resultIp;
    bool m_stopRequested = false;
};

}  // namespace netboard
