// The program KT5500Setup: the application object runs the main window modally and ends with it.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <wx/app.h>

#include "editors/wx/WxEntryListPage.h"
#include "platform/Locale.h"
#include "shell/LanguageTable.h"
#include "shell/SetupOptions.h"
#include "shell/wx/WxKT5500SetupDlg.h"
#include "shell/wx/WxMessageBox.h"

namespace setup {

class CKT5500SetupApp : public wxApp {
public:
    explicit CKT5500SetupApp(std::filesystem::path languageFolder)
        : m_languageFolder(std::move(languageFolder)) {}

    bool OnInit() override {
        LanguageTable().SetLanguageFolder(m_languageFolder);
        editors::RegisterEntryPages();
        return true;
    }

    // The main window runs modally; the program ends when it closes (no single-instance check: several
    // copies may run at once).
    int OnRun() override {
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

private:
    std::filesystem::path m_languageFolder;
};

}  // namespace setup

// The command line is read before the toolkit starts, so that --help and mistakes need no display.
int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    const setup::SetupOptions options =
        setup::ParseSetupOptions(arguments, std::getenv(setup::kLanguageFolderVariable));
    if (options.help) {
        std::fputs(setup::SetupUsage().c_str(), stdout);
        return 0;
    }
    if (!options.error.empty()) {
        std::fprintf(stderr, "KT5500Setup: %s\n%s", options.error.c_str(), setup::SetupUsage().c_str());
        return 2;
    }
    wxApp::SetInstance(new setup::CKT5500SetupApp(options.languageFolder));
    int toolkitArgc = 1;
    char* toolkitArgv[] = {argv[0], nullptr};
    return wxEntry(toolkitArgc, toolkitArgv);
}
