// The percent and cell mappings of the half spectrum, each against values worked out by
// hand from the truncating rules.
#include "spectrum/frequency_cells.h"

#include <gtest/gtest.h>

namespace zelkor {
namespace {

float F32(double v) { return static_cast<float>(v); }

TEST(SpectrumGeometry, PercentNamesAColumnHeldToTheLast) {
  const SpectrumGeometry g(361, 480);
  struct Case {
    double percent;
    int column;
  } cases[] = {
      {0.0, 0},   {0.27, 0}, {0.28, 1},                               // 361 * 0.28 = 101.08 -> 101 / 100 = 1
      {10.0, 36}, {8.5, 30}, {11.5, 41}, {99.99, 360}, {100.0, 360},  // column 361 does not exist
      {-0.1, 0},  // -36.1 -> -36 / 100 = 0: truncation toward zero
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.percent);
    EXPECT_EQ(g.ColumnOf(c.percent), c.column);
  }
}

TEST(SpectrumGeometry, PercentNamesASignedOffsetWrappedToARow) {
  const SpectrumGeometry g(361, 480);
  struct Case {
    double percent;
    int offset, row;
  } cases[] = {
      {0.0, 0, 0},    {0.41, 0, 0},      {0.42, 1, 1},  // 480 * 0.42 = 201.6
      {-0.41, 0, 0},  {-0.42, -1, 478},  {-10.0, -24, 455},
      {10.0, 24, 24}, {100.0, 240, 240}, {-100.0, -240, 239},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.percent);
    EXPECT_EQ(g.RowOffsetOf(c.percent), c.offset);
    EXPECT_EQ(g.RowOfOffset(c.offset), c.row);
  }
  // Back from rows: the upper half counts up from 0, the lower half up to 0 at the end.
  for (int row : {0, 1, 239, 240, 241, 478, 479}) {
    SCOPED_TRACE(row);
    const int offset = g.OffsetOfRow(row);
    EXPECT_EQ(offset, row < 240 ? row : row - 479);
    if (row != 479) {
      EXPECT_EQ(g.RowOfOffset(offset), row);
    }
  }
  EXPECT_EQ(g.RowOfOffset(g.OffsetOfRow(479)), 0) << "offset 0 is row 0";
}

// Row ny - 1 and row 0 are both reported as 0; a reported 0 names row ny - 1.
TEST(SpectrumGeometry, ReportedPositionsAndTheirRows) {
  const SpectrumGeometry g(361, 480);
  EXPECT_EQ(g.ReportedX(36), F32(3600.0 / 361));
  EXPECT_EQ(g.ReportedY(5), F32(1000.0 / 480));
  EXPECT_EQ(g.ReportedY(455), -10.0f);
  EXPECT_EQ(g.ReportedY(0), 0.0f);
  EXPECT_EQ(g.ReportedY(479), 0.0f);
  EXPECT_EQ(g.ReportedY(240), F32(-239 * 200.0 / 480));
  // The single-precision 1000 / 480 lies just below it: 480 times it truncates to 999, so
  // the position reported for row 5 names row 4.
  EXPECT_EQ(g.RowOfReportedY(F32(1000.0 / 480)), 4);
  EXPECT_EQ(g.RowOfReportedY(-10.0f), 455);
  EXPECT_EQ(g.RowOfReportedY(0.0f), 479);
  EXPECT_EQ(g.RowOfReportedY(-0.1f), 479);
  EXPECT_EQ(g.RowOfReportedY(0.1f), 0);
  EXPECT_EQ(g.NearestColumn(g.ReportedX(36)), 36);
  EXPECT_EQ(g.NearestOffset(g.ReportedY(455)), -24);
  EXPECT_EQ(g.NearestOffset(g.ReportedY(5)), 5);
}

TEST(SpectrumGeometry, CentresWidthsAndCycles) {
  const SpectrumGeometry g(81, 120);
  EXPECT_DOUBLE_EQ(g.ColumnCentre(31), 3150.0 / 81);
  EXPECT_DOUBLE_EQ(g.OffsetCentre(7), 1500.0 / 120);
  EXPECT_DOUBLE_EQ(g.OffsetCentre(-19), -3900.0 / 120);
  EXPECT_EQ(g.OffsetCentre(0), 0.0);
  // Each centre names its own column and offset again.
  EXPECT_EQ(g.ColumnOf(g.ColumnCentre(31)), 31);
  EXPECT_EQ(g.RowOffsetOf(g.OffsetCentre(7)), 7);
  EXPECT_EQ(g.RowOffsetOf(g.OffsetCentre(-19)), -19);
  EXPECT_DOUBLE_EQ(g.ColumnsInPercent(3), 300.0 / 81);
  EXPECT_DOUBLE_EQ(g.RowsInPercent(3), 5.0);
  // Cycles: rows up to (ny + 1) / 2 - 1 are positive, the rest negative, and any signed
  // count wraps around the periodic transform.
  EXPECT_EQ(g.CyclesOfRow(59), 59);
  EXPECT_EQ(g.CyclesOfRow(60), -60);
  EXPECT_EQ(g.CyclesOfRow(100), -20);
  EXPECT_EQ(g.RowOfCycles(-20), 100);
  EXPECT_EQ(g.RowOfCycles(-140), 100);
  EXPECT_EQ(g.RowOfCycles(125), 5);
}

TEST(SpectrumGeometry, WindowContainsItsCellsOnly) {
  const SpectrumGeometry g(361, 480);
  const SearchWindow w = g.Window(PeakSpec{10, -10, 1.5f, 2, 50}, BoundPrecision::Single);
  EXPECT_TRUE(g.Contains(w, SpectrumCell{455, 36}));
  EXPECT_TRUE(g.Contains(w, SpectrumCell{451, 30}));
  EXPECT_TRUE(g.Contains(w, SpectrumCell{460, 41}));
  EXPECT_FALSE(g.Contains(w, SpectrumCell{450, 36}));
  EXPECT_FALSE(g.Contains(w, SpectrumCell{461, 36}));
  EXPECT_FALSE(g.Contains(w, SpectrumCell{455, 29}));
  EXPECT_FALSE(g.Contains(w, SpectrumCell{455, 42}));
}

}  // namespace
}  // namespace zelkor
