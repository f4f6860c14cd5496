// Fakes of the editors' views and a fixture with a private configuration store.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "StoreTest.h"
#include "common/config/ConfigKeys.h"
#include "common/ports/PortsManager.h"
#include "editors/EntryListView.h"
#include "platform/Registry.h"

namespace editors::testing {

/// A list page as rows and a selection; Labels() records nothing.
class CFakeListView : public IEntryListView, private setup::ILabelledDialog {
public:
    void SetupColumns(const std::vector<ListColumn>& list) override { columns = list; }
    int ListClientWidth() const override { return clientWidth; }
    void SetRows(const std::vector<std::vector<std::u16string>>& list) override {
        rows = list;
        selected = -1;  // a list whose rows were deleted has no selection
    }
    int SelectedRow() const override { return selected; }
    int SelectionMark() const override { return selected; }
    void SelectRow(int row) override { selected = row; }
    void SetWaitCursor(bool on) override { waits.push_back(on); }
    setup::ILabelledDialog& Labels() override { return *this; }

    std::vector<std::u16string> Names() const {
        std::vector<std::u16string> names;
        for (const auto& row : rows) names.push_back(row.at(0));
        return names;
    }

    int clientWidth = 600;
    std::vector<ListColumn> columns;
    std::vector<std::vector<std::u16string>> rows;
    int selected = -1;
    std::vector<bool> waits;  ///< every SetWaitCursor, in order

private:
    std::vector<Control> Controls() const override { return {}; }
    void SetControlText(std::size_t, const std::u16string&) override {}
    void SetControlFont(std::size_t, const setup::LanguageFont&) override {}
    void SetDialogFont(const setup::LanguageFont&) override {}
    void SetCaption(const std::u16string&) override {}
};

/// A private store, with helpers that write what other programs may have left in it.
class CEditorStoreTest : public svc::testing::CStoreTest {
protected:
    CEditorStoreTest() : CStoreTest("editors") {}

    /// Writes a string value of HKEY_LOCAL_MACHINE\path, creating the key.
    static void WriteString(const std::u16string& path, const std::u16string& name, const std::u16string& text) {
        platform::RegistryKey key;
        ASSERT_EQ(key.Create(platform::HKEY_LOCAL_MACHINE, path), platform::ERROR_SUCCESS);
        ASSERT_EQ(key.SetString(name, text), platform::ERROR_SUCCESS);
    }
    static std::optional<std::u16string> ReadString(const std::u16string& path, const std::u16string& name) {
        platform::RegistryKey key;
        if (key.Open(platform::HKEY_LOCAL_MACHINE, path) != platform::ERROR_SUCCESS) return std::nullopt;
        return key.QueryString(name);
    }
    static std::u16string PrinterPath(const std::u16string& name) {
        return std::u16string(common::kPrinterClassKey) + u"\\" + name;
    }
    static std::u16string DrawerPath(const std::u16string& name) {
        return std::u16string(common::kDrawerClassKey) + u"\\" + name;
    }
    /// Writes a virtual port record: connection type (0 none) with its address, and the model flag.
    static void WritePortRecord(const std::u16string& port, platform::DWORD connection, bool modelFlag,
                                const std::u16string& address = u"", platform::DWORD tcpPort = 0) {
        common::CPortsManager record;
        record.LoadConfig(port);
        if (connection == common::kConnectionUsb) record.SetUsbLink();
        if (connection == common::kConnectionEthernet) {
            record.SetEthernetLink();
            record.SetEthernetAddress(address, tcpPort);
        }
        if (connection == common::kConnectionParallel) {
            record.SetParallelLink();
            record.SetTargetPort(address);
        }
        if (modelFlag)
            record.SetModelFlag();
        else
            record.ClearModelFlag();
        ASSERT_TRUE(record.SaveConfig(port));
    }
};

}  // namespace editors::testing
