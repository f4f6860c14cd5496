// The program KT5500Setup: the application object runs the main window modally and ends with it.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <wx/app.h>

#include "platform/Locale.h"
#include "shell/LanguageTable.h"
#include "shell/SetupOptions.h"
#include "shell/wx/WxKT5500SetupDlg.h"
#include "shell/wx/WxMessageBox.h"

namespace setup {

class CKT5500SetupApp : public wxApp {
public:
    bool OnInit() override {
        std::vector<std::string> arguments;
        for (int i = 1; i < argc; ++i) {
            arguments.push_back(argv[i].utf8_string());
        }
        const SetupOptions options = ParseSetupOptions(arguments, std::getenv(kLanguageFolderVariable));
        if (options.help || !options.error.empty()) {
            if (!options.error.empty()) {
                std::fprintf(stderr, "KT5500Setup: %s\n", options.error.c_str());
            }
            std::fputs(SetupUsage().c_str(), options.help ? stdout : stderr);
            m_exitCode = options.help ? 0 : 2;
            m_run = false;
            return true;
        }
        LanguageTable().SetLanguageFolder(options.languageFolder);
        return true;
    }

    // The main window runs modally; the program ends when it closes (no single-instance check: several
    // copies may run at once).
    int OnRun() override {
        if (!m_run) {
            return m_exitCode;
        }
        CWxMessageBox messageBox;
        SetMessageBox(&messageBox);
        auto* view = new CWxKT5500SetupDlg();
        {
            CKT5500SetupDlg presenter(*view, LanguageTable(),
                                      SetupEnvironment{platform::UserDefaultLanguageId()});
            view->SetPresenter(&presenter);
            presenter.OnInitDialog();
            view->ShowModal();
            view->SetPresenter(nullptr);
        }
        view->Destroy();
        SetMessageBox(nullptr);
        return 0;
    }

    int OnExit() override { return m_exitCode; }

private:
    bool m_run = true;
    int m_exitCode = 0;
};

}  // namespace setup

wxIMPLEMENT_APP(setup::CKT5500SetupApp);
