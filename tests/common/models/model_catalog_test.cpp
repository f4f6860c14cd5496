// The model table: what the setup program and the tools rely on of its rows.
#include "common/models/ModelCatalog.h"

#include <set>

#include <gtest/gtest.h>

namespace {

TEST(ModelCatalogTest, RowsAreInModelOrderAndWellFormed) {
    // Row i is model i (the dialog's model choice is the "Model" value), names are distinct without case,
    // and every model offers a serial port first (a new entry and an unknown port type fall back to it).
    std::set<std::u16string> upper;
    int i = 0;
    for (const common::ModelRow& row : common::ModelCatalog()) {
        EXPECT_EQ(row.model, i++);
        std::u16string name(row.name);
        for (char16_t& c : name) c = (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
        EXPECT_TRUE(upper.insert(name).second) << i;
        ASSERT_FALSE(row.portTypes.empty());
        EXPECT_EQ(row.portTypes.front(), common::kPortSerial);
        for (int type : row.portTypes) EXPECT_FALSE(common::PortTypeName(type).empty()) << type;
        EXPECT_FALSE(row.testText.empty());
    }
}

TEST(ModelCatalogTest, LookUps) {
    EXPECT_EQ(common::ModelFromName(u"vx6300th"), 1);
    EXPECT_EQ(common::ModelFromName(u"KT5500"), 0);
    EXPECT_EQ(common::ModelFromName(u"KT55"), -1);
    EXPECT_EQ(common::ModelName(1), u"VX6300TH");
    EXPECT_EQ(common::ModelName(7), u"");
    EXPECT_EQ(common::FindModel(-1), nullptr);
    EXPECT_EQ(common::ModelNames(u", "), u"KT5500, VX6300TH");
    EXPECT_EQ(common::FindModel(1)->testCharacterSet, 65001);
    EXPECT_FALSE(common::FindModel(1)->paperSetting);
}

}  // namespace
