// trw-ethernet-dialog: the Ethernet settings dialog on its own, for trying it out and for its screenshot.
#include <wx/app.h>
#include <wx/cmdline.h>

#include <cstdio>
#include <iostream>

#include "EthernetPropDialog.h"

namespace {

// Runs the Ethernet settings dialog as a program of its own. The stored settings are loaded first,
// then the base class's OnInit parses the command line and OnCmdLineParsed lays the options over
// them, and only then is the dialog built from the result. The dialog is shown without a modal
// loop, so ending it merely hides it; the show handler then prints the result and destroys the
// window.
class CEthernetDialogApp final : public wxApp {
public:
    void OnInitCmdLine(wxCmdLineParser& parser) override {
        static const wxCmdLineEntryDesc options[] = {
            {wxCMD_LINE_OPTION, nullptr, "model", "printer model: 0 Orlena boards, 1 Tamsin boards",
             wxCMD_LINE_VAL_NUMBER, 0},
            {wxCMD_LINE_OPTION, nullptr, "destination", "where find and save messages go", wxCMD_LINE_VAL_STRING, 0},
            {wxCMD_LINE_OPTION, nullptr, "board-port", "the boards' UDP port", wxCMD_LINE_VAL_NUMBER, 0},
            {wxCMD_LINE_OPTION, nullptr, "source-port", "the UDP port to send from (0: any)", wxCMD_LINE_VAL_NUMBER, 0},
            {wxCMD_LINE_OPTION, nullptr, "local", "local addresses to send from, comma-separated",
             wxCMD_LINE_VAL_STRING, 0},
            {wxCMD_LINE_SWITCH, nullptr, "search", "search once the dialog shows; print the rows and \"searched\"",
             wxCMD_LINE_VAL_NONE, 0},
            {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0},
        };
        // The base version is not called, so wxApp's standard options are not added; the
        // wxCMD_LINE_NONE entry ends the table.
        parser.SetDesc(options);
    }

    // Found writes its argument only when the option was given, so a setting without an option
    // keeps its loaded value.
    bool OnCmdLineParsed(wxCmdLineParser& parser) override {
        long value = 0;
        if (parser.Found("model", &value)) m_model = static_cast<int>(value);
        wxString text;
        if (parser.Found("destination", &text)) m_settings.destination = text.ToStdString();
        if (parser.Found("board-port", &value)) m_settings.boardPort = static_cast<std::uint16_t>(value);
        if (parser.Found("source-port", &value)) m_settings.sourcePort = static_cast<std::uint16_t>(value);
        if (parser.Found("local", &text))
            for (const wxString& a : wxSplit(text, ',')) m_settings.localAddresses.push_back(a.ToStdString());
        m_search = parser.Found("search");
        return true;
    }

    bool OnInit() override {
        // Must come before wxApp::OnInit, which parses the command line; loaded later, the stored
        // values would overwrite the options.
        m_settings = netboard::LoadNetBoardSettings();
        if (!wxApp::OnInit()) return false;
        auto* dialog = new netboard::CEthernetPropDialog(nullptr, m_model, netboard::BoardProtocol::Udp(m_settings),
                                                        netboard::LanguageTableTexts());
        dialog->Show();
        // CallAfter puts the search off until the event loop runs; the dialog's Pump needs an
        // active loop to paint during it.
        if (m_search)
            CallAfter([dialog] {
                dialog->Presenter().OnSearch();
                for (const auto& b : dialog->Presenter().Boards())
                    std::printf("row: %02X:%02X:%02X:%02X:%02X:%02X %u.%u.%u.%u port %u\n", b->MacByte(0),
                                b->MacByte(1), b->MacByte(2), b->MacByte(3), b->MacByte(4), b->MacByte(5),
                                b->IpByte(0), b->IpByte(1), b->IpByte(2), b->IpByte(3), b->TcpPort());
                std::printf("searched\n");
                // Output to a pipe is buffered, so without the flush a reading program would not
                // see the rows while the dialog stays open.
                std::fflush(stdout);
            });
        // A modeless EndDialog calls Hide, which arrives here with IsShown false. The result is
        // read before Destroy, as the presenter belongs to the dialog.
        dialog->Bind(wxEVT_SHOW, [dialog](wxShowEvent& e) {
            if (!e.IsShown()) {
                std::printf("result: ip \"%s\" port %d\n", dialog->Presenter().ResultIpAddress().c_str(),
                            dialog->Presenter().TcpPort());
                dialog->Destroy();
            }
        });
        return true;
    }

private:
    int m_model = 0;
    netboard::NetBoardSettings m_settings;
    bool m_search = false;
};

}  // namespace

wxIMPLEMENT_APP(CEthernetDialogApp);
