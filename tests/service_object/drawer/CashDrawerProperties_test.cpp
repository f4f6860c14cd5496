// Cash drawer properties: the sensor rule with both PinOpen meanings and its StatusUpdate events.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "service_object/base/Opos.h"
#include "service_object/drawer/CashDrawerProperties.h"
#include "service_object/events/StatusEventSink.h"

namespace svc {
namespace {

// Feeds hand-made five-byte status reports to CCashDrawerProperties and records the events that
// come out, with no link or printer involved. Bit 0x10 of the second byte is the sensor level, and
// the entry's pinOpen decides whether high or low means open. Reports are ignored until the device
// is enabled, so the tests that expect a change enable it first. The sink keeps status updates in
// order and fails the test on error events, output events or an update that asks to wait.
class CSink : public IStatusEventSink {
public:
    void RaiseStatusUpdate(long status, bool wait) override {
        EXPECT_FALSE(wait);
        m_updates.push_back(status);
    }
    void RaiseError(long, long*, bool) override { ADD_FAILURE() << "no error events from a drawer"; }
    void RaiseOutputComplete(long, bool) override { ADD_FAILURE() << "no output events from a drawer"; }
    void SetFrozen(bool) override {}
    void ClearEvents() override {}
    std::vector<long> m_updates;
};

// Only the second byte varies between calls, so a change in DrawerOpened can come from nothing
// else in the report.
void Report(CCashDrawerProperties& properties, std::uint8_t s1, IStatusEventSink* sink) {
    const std::uint8_t status[5] = {0x12, s1, 0x00, 0x00, 0x00};
    properties.OnStatus(status, 5, sink);
}

TEST(CashDrawerProperties, SensorLevelGivesDrawerOpenedForBothPinOpenMeanings) {
    struct Case {
        long pinOpen;
        std::uint8_t s1;
        long opened;
    };
    const Case cases[] = {
        {0, 0x80, 1},  // PinOpen 0: sensor low means open
        {0, 0x90, 0},
        {1, 0x90, 1},  // PinOpen 1: sensor high means open
        {1, 0x80, 0},
    };
    for (const Case& c : cases) {
        // A new object for each case starts closed, so no state or event carries over from the
        // case before.
        CCashDrawerProperties properties;
        CCashDrawerProperties::EntryValues values;
        values.pinOpen = c.pinOpen;
        properties.SetEntryValues(values);
        properties.SetOpened(true);
        properties.SetDeviceEnabled(true);
        CSink sink;
        Report(properties, c.s1, &sink);
        // The cast makes the byte print as a number instead of a character.
        EXPECT_EQ(properties.GetDrawerOpened(), c.opened) << "PinOpen " << c.pinOpen << " s1 " << int(c.s1);
        // Only a change raises an event; the starting state is closed.
        EXPECT_EQ(sink.m_updates, c.opened ? std::vector<long>{CASH_SUE_DRAWEROPEN} : std::vector<long>{});
    }
}

TEST(CashDrawerProperties, ChangesRaiseOneEventEachAndRepeatsNone) {
    CCashDrawerProperties properties;
    CCashDrawerProperties::EntryValues values;
    values.pinOpen = 1;
    properties.SetEntryValues(values);
    properties.SetOpened(true);
    properties.SetDeviceEnabled(true);
    CSink sink;
    // The first 0x80 agrees with the closed starting state and raises nothing. After that only the
    // changes count: 0x90 opens, the next 0x80 closes and the last 0x90 opens again, three events
    // from six reports.
    for (std::uint8_t s1 : {0x80, 0x90, 0x90, 0x80, 0x80, 0x90}) {
        Report(properties, s1, &sink);
    }
    EXPECT_EQ(sink.m_updates,
              (std::vector<long>{CASH_SUE_DRAWEROPEN, CASH_SUE_DRAWERCLOSED, CASH_SUE_DRAWEROPEN}));
    // OpenDrawer sets DrawerOpened without an event; a report that agrees raises nothing.
    properties.SetDrawerOpened(1);
    Report(properties, 0x90, &sink);
    EXPECT_EQ(sink.m_updates.size(), 3u);
}

TEST(CashDrawerProperties, FreshnessAndReportsThatSayNothingAboutTheDrawer) {
    CCashDrawerProperties properties;
    properties.SetOpened(true);
    CSink sink;
    // Before the first report the age is huge, so a plain comparison with a freshness limit fails
    // without a separate "never received" flag.
    EXPECT_GT(properties.StatusAgeMs(), 1000000u);

    // Not enabled: reports are not taken.
    Report(properties, 0x80, &sink);
    EXPECT_GT(properties.StatusAgeMs(), 1000000u);
    EXPECT_EQ(properties.GetDrawerOpened(), 0);

    // The link's offline pattern stands for a silent printer: no fresh report, no drawer change.
    properties.SetDeviceEnabled(true);
    const std::uint8_t offline[5] = {0x98, 0x81, 0x00, 0x00, 0x00};
    EXPECT_FALSE(properties.OnStatus(offline, 5, &sink));
    EXPECT_GT(properties.StatusAgeMs(), 1000000u);
    EXPECT_EQ(properties.GetDrawerOpened(), 0);
    EXPECT_TRUE(sink.m_updates.empty());

    Report(properties, 0x90, &sink);
    EXPECT_LT(properties.StatusAgeMs(), 1000u);
    // Forgetting the time puts the age back to the state before the first report, although one was
    // taken just now.
    properties.ForgetStatusTime();
    EXPECT_GT(properties.StatusAgeMs(), 1000000u);
}

// The two checks differ in the claim: DrawerStateCheck passes once the object is opened and
// enabled, while StateCheck also wants it claimed. With the device enabled but unclaimed,
// StateCheck still answers OPOS_E_NOTCLAIMED.
TEST(CashDrawerProperties, StateChecksAndTexts) {
    CCashDrawerProperties properties;
    EXPECT_EQ(properties.DrawerStateCheck(), OPOS_E_ILLEGAL);
    EXPECT_EQ(properties.StateCheck(), OPOS_E_ILLEGAL);
    properties.SetOpened(true);
    EXPECT_EQ(properties.DrawerStateCheck(), OPOS_E_DISABLED);
    EXPECT_EQ(properties.StateCheck(), OPOS_E_NOTCLAIMED);
    properties.SetDeviceEnabled(true);
    EXPECT_EQ(properties.DrawerStateCheck(), 0);
    EXPECT_EQ(properties.StateCheck(), OPOS_E_NOTCLAIMED);
    properties.SetClaimed(true);
    EXPECT_EQ(properties.StateCheck(), 0);

    EXPECT_EQ(properties.GetPropertyText(1000002), u"Tarnwick OPOS CashDrawer");
    EXPECT_EQ(properties.GetPropertyText(1000004), u"1012001");
    EXPECT_FALSE(properties.IsPrinter());
}

}  // namespace
}  // namespace svc
