// Tests of the per-station transaction and rotation buffers and the rules by which they take requests.
#include "service_object/pipeline/StationsBufferPrintingSetting.h"

#include <gtest/gtest.h>

#include "service_object/base/Opos.h"
#include "service_object/pipeline/PrintNormalOperation.h"

namespace svc {
namespace {

// The row's rotation opens the receipt, and the flags say what that buffer then takes. Plain
// PTR_RP_NORMAL opens a rotation that collects nothing; the 90 and 180 degree values take normal
// and batch printing. PTR_RP_BARCODE or PTR_RP_BITMAP adds its own kind, and even PTR_RP_NORMAL
// collects once PTR_RP_BARCODE is joined to it. No row lets a paper cut into the buffer.
TEST(StationsBufferPrintingSettingTest, RotationRulesPerRotationValue) {
    struct Case {
        long rotation;
        bool upsideDown;
        bool collecting;
        bool normal, batch, barcode, bitmap, cut;  // RotationAccepts per kind
    };
    const Case cases[] = {
        {PTR_RP_NORMAL, false, true, false, false, false, false, false},
        {PTR_RP_RIGHT90, false, true, true, true, false, false, false},
        {PTR_RP_LEFT90 | PTR_RP_BARCODE, false, true, true, true, true, false, false},
        {PTR_RP_ROTATE180, true, true, true, true, false, false, false},
        {PTR_RP_ROTATE180 | PTR_RP_BITMAP, true, true, true, true, false, true, false},
        {PTR_RP_NORMAL | PTR_RP_BARCODE, false, true, true, true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotation);
        // A new object for each row, so that no rotation carries over and the slip has never been
        // opened when it is checked below.
        CStationsBufferPrintingSetting buffers;
        ASSERT_TRUE(buffers.OpenRotation(PTR_S_RECEIPT, c.rotation));
        // The value comes back whole, with its barcode or bitmap bit, not reduced to the bare
        // direction.
        EXPECT_EQ(buffers.RotationValue(PTR_S_RECEIPT), c.rotation);
        EXPECT_EQ(buffers.IsUpsideDown(PTR_S_RECEIPT), c.upsideDown);
        EXPECT_EQ(buffers.IsRotationCollecting(PTR_S_RECEIPT), c.collecting);
        EXPECT_EQ(buffers.RotationAccepts(PTR_S_RECEIPT, kOperationPrintNormal), c.normal);
        EXPECT_EQ(buffers.RotationAccepts(PTR_S_RECEIPT, kOperationBatchPrint), c.batch);
        EXPECT_EQ(buffers.RotationAccepts(PTR_S_RECEIPT, kOperationPrintBarCode), c.barcode);
        EXPECT_EQ(buffers.RotationAccepts(PTR_S_RECEIPT, kOperationPrintBitmap), c.bitmap);
        EXPECT_EQ(buffers.RotationAccepts(PTR_S_RECEIPT, kOperationCutPaper), c.cut);
        // Other stations are untouched.
        EXPECT_FALSE(buffers.HasRotation(PTR_S_SLIP));
        EXPECT_FALSE(buffers.RotationAccepts(PTR_S_SLIP, kOperationPrintNormal));
    }
}

TEST(StationsBufferPrintingSettingTest, OnlySingleStationsHaveBuffers) {
    CStationsBufferPrintingSetting buffers;
    // Stations are the bits 1, 2 and 4: 0 names none, 3, 5, 6 and 7 combine several, and 8 lies
    // past them.
    for (long station : {0L, 3L, 5L, 6L, 7L, 8L}) {
        SCOPED_TRACE(station);
        EXPECT_EQ(buffers.StationBuffers(station), nullptr);
        EXPECT_FALSE(buffers.OpenTransaction(station));
        EXPECT_FALSE(buffers.OpenRotation(station, PTR_RP_RIGHT90));
        // A station without buffers reads as not rotated, so this value alone does not tell a
        // caller that the station was refused.
        EXPECT_EQ(buffers.RotationValue(station), PTR_RP_NORMAL);
        EXPECT_EQ(buffers.DetachTransaction(station), nullptr);
    }
}

TEST(StationsBufferPrintingSettingTest, ClearKeepsBuffersOpenAndDetachHandsThemOver) {
    CStationsBufferPrintingSetting buffers;
    ASSERT_TRUE(buffers.OpenTransaction(PTR_S_RECEIPT));
    ASSERT_TRUE(buffers.OpenRotation(PTR_S_SLIP, PTR_RP_RIGHT90));
    // One operation in a transaction and one in a rotation, on different stations, so the clear
    // has to reach both kinds of buffer.
    buffers.StationBuffers(PTR_S_RECEIPT)
        ->m_transaction->AddOperation(std::make_unique<CPrintNormalOperation>(PTR_S_RECEIPT, u"a"));
    buffers.StationBuffers(PTR_S_SLIP)
        ->m_rotation->AddOperation(std::make_unique<CPrintNormalOperation>(PTR_S_SLIP, u"b"));
    buffers.ClearAllBuffers();
    EXPECT_TRUE(buffers.HasTransaction(PTR_S_RECEIPT));
    EXPECT_TRUE(buffers.HasRotation(PTR_S_SLIP));
    EXPECT_EQ(buffers.StationBuffers(PTR_S_RECEIPT)->m_transaction->GetCount(), 0);
    EXPECT_EQ(buffers.StationBuffers(PTR_S_SLIP)->m_rotation->GetCount(), 0);

    // Opening an open transaction keeps it; detaching leaves the station without one.
    auto* before = buffers.StationBuffers(PTR_S_RECEIPT)->m_transaction.get();
    ASSERT_TRUE(buffers.OpenTransaction(PTR_S_RECEIPT));
    auto detached = buffers.DetachTransaction(PTR_S_RECEIPT);
    // The same address shows that the second open did not replace the buffer, and that detaching
    // moves it out instead of copying it.
    EXPECT_EQ(detached.get(), before);
    EXPECT_FALSE(buffers.HasTransaction(PTR_S_RECEIPT));
}

}  // namespace
}  // namespace svc
