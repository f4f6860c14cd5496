// The Ethernet settings dialog's presenter, driven through a fake view and a fake protocol.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "BoardSimulator.h"
#include "EthernetProp.h"

namespace netboard {
namespace {

using namespace ethernet_ids;
using Addr = std::array<std::uint8_t, 4>;

// Keeps what the presenter shows; the test plays the user by changing the fields.
class FakeView : public IEthernetPropView {
public:
    void SetControlText(int id, const std::string& text) override { texts[id] = text; }
    void SetupColumns(const std::string& mac, const std::string& ip) override { columns = {mac, ip}; }
    void ShowBoards(const std::vector<BoardRow>& r) override {
        rows = r;
        // Filling the list drops the selection, so a row is selected afterwards only if the
        // presenter calls SelectRow itself.
        selected = -1;
    }
    void SelectRow(int row) override { selected = row; }
    int SelectedRow() const override { return selected; }
    void SetAddress(int id, const std::string& text) override {
        // Keeps the text exactly as shown, so tests can check its zero padding, and below also the
        // parsed bytes that Address() hands back. Empty text leaves 0.0.0.0.
        shown[id] = text;
        Addr a{};
        if (!text.empty()) {
            unsigned v[4];
            EXPECT_EQ(std::sscanf(text.c_str(), "%u.%u.%u.%u", &v[0], &v[1], &v[2], &v[3]), 4) << text;
            for (int i = 0; i < 4; ++i) a[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v[i]);
        }
        fields[id] = a;
    }
    Addr Address(int id) const override {
        // Uses find because operator[] would insert and cannot be called on a const map. A field
        // never set reads as 0.0.0.0.
        const auto it = fields.find(id);
        return it == fields.end() ? Addr{} : it->second;
    }
    void FocusAddressField(int id, int field) override { focus = {id, field}; }
    void SetPort(int p) override { port = std::to_string(p); }
    std::optional<int> Port() const override {
        try {
            std::size_t used = 0;
            const int value = std::stoi(port, &used);
            // stoi stops at the first character it cannot use: "91x" gives 91 with used = 2, but
            // the text has 3 characters, so it is no port. Empty text throws and also ends as
            // nullopt. "65536" and "-1" do pass here, so the range check is left to the presenter.
            if (used == port.size()) return value;
        } catch (...) {
        }
        return std::nullopt;
    }
    void SetDhcp(bool c) override { dhcp = c; }
    bool Dhcp() const override { return dhcp; }
    void ReportBadPort() override { ++badPortReports; }
    void SetWaitCursor(bool on) override {
        // waits counts how often the cursor was switched on, while waiting holds its present
        // state. Tests need both to see that it appeared and was taken away again.
        if (on) ++waits;
        waiting = on;
    }
    void Pump() override {
        ++pumps;
        // Runs inside a presenter call that is still in progress, so a click made here re-enters
        // the presenter as it would from a real message loop.
        if (onPump) onPump();
    }
    void SetStatus(const std::string& text) override { status = text; }
    void ShowStop(bool visible) override { stopShown.push_back(visible); }
    void EndDialog(bool ok) override { ended = ok ? 1 : 0; }

    std::map<int, std::string> texts;
    std::pair<std::string, std::string> columns;
    std::vector<BoardRow> rows;
    int selected = -1;
    std::map<int, std::string> shown;
    std::map<int, Addr> fields;
    std::pair<int, int> focus{0, -1};
    std::string port;
    bool dhcp = false;
    int badPortReports = 0;
    int waits = 0;
    bool waiting = false;
    int pumps = 0;
    // -1 while the dialog is open, 1 after OK, 0 after Cancel.
    int ended = -1;
    std::string status;
    std::vector<bool> stopShown;
    std::function<void()> onPump;  ///< the user's clicks while the presenter pumps
};

// The protocol as the presenter sees it: a search answers the boards of the chosen family; a save is kept.
struct FakeProtocol {
    std::vector<sim::SimBoard> boards;
    std::vector<BoardFamily> searches;
    std::vector<std::vector<std::uint8_t>> saves;
    int restartWaits = 0;
    bool stopped = false;  ///< what the stop function said at the end of the last send

    // The functions capture this, so the FakeProtocol must outlive every presenter that holds
    // them. They read its members at call time, which lets a test change boards between two
    // searches.
    BoardProtocol Get() {
        BoardProtocol p;
        p.find = [this](BoardFamily family, const PumpFunction& pump, const StopFunction&) {
            searches.push_back(family);
            pump();
            BoardList list;
            // Each board goes through the simulator's encoder and the real reply parser, so the
            // presenter works on genuine descriptors of the family it asked for.
            for (const auto& b : boards)
                AddBoardReplies(family,
                                sim::CBoardSimulator::ReplyRecord(family == BoardFamily::Orlena
                                                                      ? sim::BoardSimFamily::Orlena
                                                                      : sim::BoardSimFamily::Tamsin,
                                                                  b),
                                list);
            return list;
        };
        p.send = [this](const TypeBoardInfo& board, const PumpFunction& pump, const StopFunction& stop) {
            // Pumping comes first so that a Stop clicked during the pump is already visible to
            // stop() below. The save is recorded either way.
            pump();
            saves.push_back(board.SaveMessage());
            stopped = stop();
        };
        p.restartWait = [this](const PumpFunction&, const StopFunction&) { ++restartWaits; };
        return p;
    }
};

sim::SimBoard Board(std::uint8_t n, bool dhcp = false) {
    sim::SimBoard b;
    b.mac = {0xAB, 0x00, 0x00, 0x00, 0x00, n};
    b.ip = {{192, 168, 3, n}};
    b.mask = {{255, 255, 255, 0}};
    b.gateway = {{192, 168, 3, 1}};
    b.port = static_cast<std::uint16_t>(9100 + n);
    b.dhcp = dhcp;
    return b;
}

class EthernetPropTest : public ::testing::Test {
protected:
    FakeView view;
    FakeProtocol protocol;
    // Must stay below view and protocol: members are built in declaration order, and the dialog is
    // constructed from both.
    CEthernetProp dialog{view, protocol.Get()};
};

TEST_F(EthernetPropTest, OpeningSetsTheLanguageTextsAndSearchesNothing) {
    // A second presenter on the same view, whose text function translates one id and returns the
    // English text it was given for the others.
    CEthernetProp translated(view, protocol.Get(), [](int id, const std::string& english) {
        return id == kSearch ? std::string("Suchen") : english;
    });
    translated.OnInitDialog();
    EXPECT_EQ(view.texts[kDialog], "Ethernet Advance Setting");
    EXPECT_EQ(view.texts[kSearch], "Suchen");
    EXPECT_EQ(view.texts[kUpdate], "Update");
    EXPECT_EQ(view.columns, std::make_pair(std::string("MAC Address"), std::string("IP Address")));
    EXPECT_TRUE(protocol.searches.empty());
    EXPECT_EQ(view.port, "0") << "the port edit starts at 0";
}

TEST_F(EthernetPropTest, SearchListsTheBoardsAndShowsTheFirst) {
    protocol.boards = {Board(1), Board(2, true), Board(3)};
    // Model 1 selects the Tamsin family; model 0 selects Orlena.
    dialog.SetModel(1);
    dialog.OnInitDialog();
    dialog.OnSearch();
    EXPECT_EQ(protocol.searches, std::vector<BoardFamily>{BoardFamily::Tamsin});
    ASSERT_EQ(view.rows.size(), 3u);
    EXPECT_EQ(view.rows[1], (BoardRow{"AB:00:00:00:00:02", "192.168.3.2"}));
    EXPECT_EQ(view.selected, 0);
    EXPECT_EQ(view.shown[kIpAddress], "192.168.3.1");
    // Mask and gateway are shown padded to three digits, the IP address is not.
    EXPECT_EQ(view.shown[kMask], "255.255.255.000");
    EXPECT_EQ(view.shown[kGateway], "192.168.003.001");
    EXPECT_EQ(view.port, "9101");
    EXPECT_EQ(view.waits, 1);
    EXPECT_FALSE(view.waiting);
    EXPECT_GT(view.pumps, 0) << "the search keeps the window painted";

    // Selecting the second row shows the second board; Update sends the second board's hardware address.
    view.selected = 1;
    // Changing the fake's selection raises no event, so the test has to call the handler itself.
    dialog.OnSelectionChanged();
    EXPECT_EQ(view.shown[kIpAddress], "192.168.3.2");
    EXPECT_EQ(view.port, "9102");
    EXPECT_TRUE(view.dhcp);
    view.fields[kIpAddress] = {10, 9, 8, 7};
    dialog.OnUpdate();
    ASSERT_EQ(protocol.saves.size(), 1u);
    // The descriptor follows the 10-byte Tamsin save keyword. Its byte 5 is the last MAC byte and
    // byte 8 the first IP byte.
    EXPECT_EQ(protocol.saves[0][10 + 5], 2);
    EXPECT_EQ(protocol.saves[0][10 + 8], 10);
    EXPECT_EQ(protocol.searches.size(), 2u) << "a search follows the update";
    EXPECT_FALSE(view.waiting);
}

TEST_F(EthernetPropTest, AnEmptySearchSaysSoAndKeepsTheTypedAddress) {
    dialog.OnInitDialog();
    // Typed before a search that finds nothing. OK must still return this address, so an empty
    // result may not clear the fields.
    view.fields[kIpAddress] = {192, 168, 7, 20};
    view.port = "9100";
    dialog.OnSearch();
    EXPECT_TRUE(view.rows.empty());
    EXPECT_EQ(view.status, EthernetPropEnglishText(kNoBoardFoundText));
    dialog.OnOk();
    EXPECT_EQ(dialog.ResultIpAddress(), "192.168.7.20");
    EXPECT_EQ(view.ended, 1);

    protocol.boards = {Board(1), Board(2)};
    dialog.OnSearch();
    EXPECT_EQ(view.status, "2 board(s) found.");
}

TEST_F(EthernetPropTest, UpdateKeepsTheUpdatedBoardSelectedAndShowsItsProgress) {
    protocol.boards = {Board(1), Board(2)};
    dialog.OnSearch();
    view.selected = 1;
    dialog.OnSelectionChanged();
    view.fields[kIpAddress] = {192, 168, 3, 99};
    protocol.boards = {Board(2), Board(1)};  // the re-search finds them in the other order
    // Board 2 moves from row 1 to row 0 and answers with its new address, so neither the old row
    // number nor the old address would find it again.
    protocol.boards[0].ip = {{192, 168, 3, 99}};
    dialog.OnUpdate();
    EXPECT_EQ(view.selected, 0);
    EXPECT_EQ(view.shown[kIpAddress], "192.168.3.99");
    dialog.OnOk();
    EXPECT_EQ(dialog.ResultIpAddress(), "192.168.3.99") << "OK hands back the updated board's address";
    // Only the update shows and hides Stop; the search before it left no entry.
    EXPECT_EQ(view.stopShown, (std::vector<bool>{true, false}));
}

TEST_F(EthernetPropTest, StopEndsTheUpdatesWaitAndSearchesNoMore) {
    protocol.boards = {Board(1)};
    dialog.OnSearch();
    view.fields[kIpAddress] = {192, 168, 3, 50};
    // Set only after the first search, so the click falls into the update. The fake's send pumps
    // once, which triggers it.
    view.onPump = [this] { dialog.OnStop(); };  // Stop clicked while the update waits
    dialog.OnUpdate();
    EXPECT_TRUE(protocol.stopped);
    // The one search is the test's own; a stopped update skips the search that would otherwise
    // follow.
    EXPECT_EQ(protocol.searches.size(), 1u);
    EXPECT_EQ(view.status, EthernetPropEnglishText(kStoppedText));
    EXPECT_EQ(view.stopShown, (std::vector<bool>{true, false}));
    EXPECT_FALSE(view.waiting);
}

TEST_F(EthernetPropTest, DeselectingResetsThePortAndClearsTheAddresses) {
    protocol.boards = {Board(1, true)};
    dialog.OnSearch();
    view.selected = -1;
    dialog.OnSelectionChanged();
    EXPECT_EQ(view.shown[kIpAddress], "");
    EXPECT_EQ(view.shown[kMask], "");
    EXPECT_EQ(view.shown[kGateway], "");
    // The board's own port was 9101, so 9100 is the presenter's default and not a leftover.
    EXPECT_EQ(view.port, "9100");
    EXPECT_FALSE(view.dhcp);
}

TEST_F(EthernetPropTest, TheDhcpFlagSentIsTheCheckBoxForTamsinAndTheBoardsOwnForOrlena) {
    for (int model : {0, 1}) {
        SCOPED_TRACE(model);
        // Both passes share one protocol, so the saves are emptied to make saves[0] belong to the
        // current model.
        protocol.saves.clear();
        protocol.boards = {Board(4, true)};
        dialog.SetModel(model);
        dialog.OnSearch();
        ASSERT_TRUE(view.dhcp);
        // The board reports DHCP on and the box is now off, so the byte sent reveals which of the
        // two was used.
        view.dhcp = false;
        view.port = "4000";
        view.fields[kMask] = {255, 255, 0, 0};
        dialog.OnUpdate();
        ASSERT_EQ(protocol.saves.size(), 1u);
        const auto& save = protocol.saves[0];
        if (model == 0) {
            EXPECT_EQ(save.size(), 49u);
            EXPECT_EQ(save[4 + 42], 1) << "Orlena: the board's own flag";
            // Port 4000 is 0x0FA0, sent high byte first by both families, at descriptor offset 19
            // for Orlena and 20 for Tamsin.
            EXPECT_EQ(save[4 + 19], 0x0F);
            EXPECT_EQ(save[4 + 20], 0xA0);
            // Third byte of the mask, 255 in the board's report and 0 in the typed 255.255.0.0.
            EXPECT_EQ(save[4 + 13], 0);
        } else {
            EXPECT_EQ(save.size(), 33u);
            EXPECT_EQ(save[10 + 22], 0) << "Tamsin: the check box";
            EXPECT_EQ(save[10 + 20], 0x0F);
            EXPECT_EQ(save[10 + 21], 0xA0);
            EXPECT_EQ(save[10 + 14], 0);
        }
    }
}

TEST_F(EthernetPropTest, UpdateRefusesWhatCannotBeSent) {
    // Without a selection after an empty search: nothing, not even the wait cursor.
    dialog.OnSearch();
    // The search has already switched the cursor on, so the count is compared with its value
    // before the update, not with 0.
    const int waits = view.waits;
    dialog.OnUpdate();
    EXPECT_EQ(view.waits, waits);
    EXPECT_EQ(protocol.searches.size(), 1u);

    protocol.boards = {Board(1)};
    dialog.OnSearch();
    // An address with first byte 0: focus to its first field, nothing sent, no new search.
    view.fields[kIpAddress] = {0, 1, 2, 3};
    dialog.OnUpdate();
    EXPECT_EQ(view.focus, std::make_pair(kIpAddress, 0));
    EXPECT_TRUE(protocol.saves.empty());
    // Both searches are the test's own calls; the refused update added none.
    EXPECT_EQ(protocol.searches.size(), 2u);
    EXPECT_FALSE(view.waiting);
    // A port that is no integer, or no port number: reported, nothing sent.
    view.fields[kIpAddress] = {10, 1, 2, 3};
    // The first two fail in the view's Port(), the last two are integers outside the range of a
    // 16-bit port. Each must give exactly one report, hence the 4 below.
    for (const char* port : {"91x", "", "65536", "-1"}) {
        view.port = port;
        dialog.OnUpdate();
    }
    EXPECT_EQ(view.badPortReports, 4);
    EXPECT_TRUE(protocol.saves.empty());
    // A model with no board family sends nothing but still waits and searches again.
    view.port = "9100";
    dialog.SetModel(2);
    dialog.OnUpdate();
    EXPECT_TRUE(protocol.saves.empty());
    // Exactly 1 also shows that the updates refused above never got as far as this wait.
    EXPECT_EQ(protocol.restartWaits, 1);
    EXPECT_EQ(protocol.searches.back(), BoardFamily::Tamsin);
}

TEST_F(EthernetPropTest, OkHandsBackTheTypedAddressAndThePort) {
    struct Case {
        Addr ip;
        const char* port;
        std::string result;
        int ended;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, "9100", "", 1},
        {{192, 168, 0, 9}, "4000", "192.168.0.9", 1},
        {{192, 168, 0, 9}, "x", "192.168.0.9", -1},
    };
    for (const Case& c : cases) {
        // Reset for each case, or the 1 from an earlier OK would hide a dialog that stayed open.
        view.ended = -1;
        view.fields[kIpAddress] = c.ip;
        view.port = c.port;
        dialog.OnOk();
        EXPECT_EQ(dialog.ResultIpAddress(), c.result);
        EXPECT_EQ(view.ended, c.ended);
        // The port is compared only when OK was accepted, since "x" has no number to compare with.
        if (c.ended == 1) {
            EXPECT_EQ(std::to_string(dialog.TcpPort()), c.port);
        }
    }
    dialog.OnCancel();
    EXPECT_EQ(view.ended, 0);
}

}  // namespace
}  // namespace netboard
