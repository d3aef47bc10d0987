/*
 * Checks, row by row, that a command line parsed for a recording run becomes the overlay's
 * options: whether it is shown, on which monitor, its title, and its status texts for recording
 * and for paused. Each row's arguments go through ParseCommandLine, then
 * OverlayOptionsFromCommandLine, then OverlayStatusText, so the parse must succeed before any
 * option is compared.
 */
#include "recorder/overlay_request.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(OverlayOptionsFromCommandLine, Table) {
  // One row holds the options after the program name and the overlay they should give. The
  // empty-title row shows that an empty value is kept and not replaced by the default.
  const struct {
    const char* why;
    std::vector<const char*> args;
    bool shown;
    OverlayMonitor monitor;
    std::string title, status, pausedStatus;
  } cases[] = {
      {"only --output: today's overlay",
       {"--output", "x.wav"},
       true,
       OverlayMonitor::Primary,
       "Orlenda",
       "Recording",
       "Paused"},
      {"each text as given",
       {"--output", "x.wav", "--title", "Diktat", "--status", "Aufnahme", "--paused-status",
        "Angehalten", "--overlay-monitor", "cursor"},
       true,
       OverlayMonitor::Cursor,
       "Diktat",
       "Aufnahme",
       "Angehalten"},
      {"a status alone leaves the paused status as it is",
       {"--output", "x.wav", "--status", "Aufnahme"},
       true,
       OverlayMonitor::Primary,
       "Orlenda",
       "Aufnahme",
       "Paused"},
      {"an empty title is the parent's choice",
       {"--output", "x.wav", "--title", ""},
       true,
       OverlayMonitor::Primary,
       "",
       "Recording",
       "Paused"},
      {"no window to see",
       {"--output", "x.wav", "--no-overlay"},
       false,
       OverlayMonitor::Primary,
       "Orlenda",
       "Recording",
       "Paused"},
  };
  for (const auto& c : cases) {
    // The program name goes first, as in a real argv, so each row lists only its options.
    std::vector<const char*> argv = {"orlenda-recorder"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    CommandLine line;
    std::string bad;
    // ASSERT ends the whole test, not just this row, when the line does not parse as a recording
    // run.
    ASSERT_EQ(ParseCommandLine(static_cast<int>(argv.size()), argv.data(), line, bad),
              CommandLineResult::Record)
        << c.why;
    const OverlayOptions options = OverlayOptionsFromCommandLine(line);
    EXPECT_EQ(options.shown, c.shown) << c.why;
    EXPECT_EQ(options.monitor, c.monitor) << c.why;
    EXPECT_EQ(options.title, c.title) << c.why;
    EXPECT_EQ(OverlayStatusText(options, false), c.status) << c.why;
    EXPECT_EQ(OverlayStatusText(options, true), c.pausedStatus) << c.why;
  }
}

}  // namespace
