/*
 * Checks the TAKE line built from a take's figures: frame counts become seconds, the peak becomes
 * a fraction, and the last two fields add their keys only when they are not -1.
 */
#include "recorder/take_line.h"

#include <gtest/gtest.h>

namespace {

TEST(FormatTakeLine, Table) {
  // At 16000 frames a second, 33600 frames is 2.100 s and the speech bounds 16320 and 37440 are
  // 1.020 and 2.340; a peak of 500 prints as 0.500.
  TakeFigures figures = {33600, 500, 12, false, 1, 16320, 37440, 1.25, -1, -1};
  EXPECT_EQ(FormatTakeLine(figures),
            "TAKE {\"seconds\": 2.100, \"peak\": 0.500, \"clipped\": 12, \"silent\": false, "
            "\"gaps\": 1, \"speech\": [1.020, 2.340], \"paused\": 1.250}\n");
  // A speech start of -1 prints the speech as null.
  figures = {0, 0, 0, true, 0, -1, -1, 0.0, -1, -1};
  EXPECT_EQ(FormatTakeLine(figures),
            "TAKE {\"seconds\": 0.000, \"peak\": 0.000, \"clipped\": 0, \"silent\": true, "
            "\"gaps\": 0, \"speech\": null, \"paused\": 0.000}\n");
  // A session's take names its pre-roll, none included.
  figures = {40000, 250, 0, false, 0, 8800, 40000, 0.0, 8000, -1};
  // The preroll of 8000 frames prints as 0.500, while the stream count of -1 leaves its key out.
  EXPECT_EQ(FormatTakeLine(figures),
            "TAKE {\"seconds\": 2.500, \"peak\": 0.250, \"clipped\": 0, \"silent\": false, "
            "\"gaps\": 0, \"speech\": [0.550, 2.500], \"paused\": 0.000, \"preroll\": 0.500}\n");
  figures.prerollFrames = 0;
  EXPECT_NE(FormatTakeLine(figures).find(", \"preroll\": 0.000}"), std::string::npos);
  // A take with --stream ends in what its parent missed, 0 included.
  figures.streamDropped = 0;
  EXPECT_NE(FormatTakeLine(figures).find(", \"preroll\": 0.000, \"streamDropped\": 0}\n"),
            std::string::npos);
  figures.streamDropped = 48000;
  EXPECT_NE(FormatTakeLine(figures).find(", \"streamDropped\": 48000}\n"), std::string::npos);
}

}  // namespace
