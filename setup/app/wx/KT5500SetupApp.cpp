// The program KT5500Setup: the application object runs the main window modally and ends with it.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <wx/app.h>

#include "app/Display.h"
#include "editors/wx/WxEntryListPage.h"
#include "platform/Locale.h"
#include "shell/KT5500SetupDlg.h"
#include "shell/LanguageTable.h"
#include "shell/SetupOptions.h"
#include "shell/wx/WxKT5500SetupDlg.h"
#include "shell/wx/WxMessageBox.h"

namespace setup {

class CKT5500SetupApp : public wxApp {
public:
    CKT5500SetupApp(std::filesystem::path languageFolder, std::filesystem::path templateFolder)
        : m_languageFolder(std::move(languageFolder)), m_templateFolder(std::move(templateFolder)) {}

    bool OnInit() override {
        LanguageTable().SetLanguageFolder(m_languageFolder);
        LanguageTable().SetTemplateFolder(m_templateFolder);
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
    std::filesystem::path m_templateFolder;
};

constexpr const char* kNoDisplay =
    "KT5500Setup: no graphical display to open; use trw-setup for the same settings on the command line "
    "(trw-setup --help)\n";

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
    if (!options.writeTemplateFolder.empty()) {
        setup::CLanguageTable table;
        table.SetLanguageFolder(options.writeTemplateFolder);
        if (!table.WriteTemplate(setup::kTemplateFileName)) {
            std::fprintf(stderr, "KT5500Setup: cannot write %s\n",
                         (options.writeTemplateFolder / "def.xml").c_str());
            return 1;
        }
        return 0;
    }
    if (!setup::HasDisplay()) {
        std::fputs(setup::kNoDisplay, stderr);
        return 1;
    }
    // The language folder named on the command line or in the environment takes the template too; the
    // installed one is read-only for users, so the template goes to the user's data folder then.
    const std::filesystem::path templateFolder =
        options.languageFolderChosen
            ? options.languageFolder
            : setup::UserTemplateFolder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
    wxApp::SetInstance(new setup::CKT5500SetupApp(options.languageFolder, templateFolder));
    int toolkitArgc = 1;
    char* toolkitArgv[] = {argv[0], nullptr};
    return wxEntry(toolkitArgc, toolkitArgv);
}
