/*
 * Drives the session's state machine through scripted inputs. StartSessionState gives a fresh
 * SessionState in the Arming phase. AdvanceSession applies one input, changes state.phase and
 * returns a SessionStep of flags naming the driver's actions. Each script lists, from that start,
 * the inputs, the actions expected of each as letters, and the phase that must follow.
 */
#include "recorder/session_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Short aliases keep each scripted move on one line.
typedef SessionInput In;
typedef SessionPhase Ph;

// A step as letters: O open the device, B begin a take, P pass to the take, C close the
// device, A write ARMED, R write RELEASED.
std::string Letters(const SessionStep& step) {
  // Letters always come out in the order O, B, P, C, A, R, so scripts must write them that way. A
  // step with no flag set gives the empty string, which marks an ignored input.
  std::string letters;
  letters += step.openDevice ? "O" : "";
  letters += step.beginTake ? "B" : "";
  letters += step.passToTake ? "P" : "";
  letters += step.closeDevice ? "C" : "";
  letters += step.writeArmed ? "A" : "";
  letters += step.writeReleased ? "R" : "";
  return letters;
}

// A mismatch in the letters or the phase fails that move only; later moves still run from whatever
// phase the state reached.
struct Move {
  In input;
  const char* step;  // what the driver is told to do
  Ph phase;          // the phase after it
};

struct Script {
  const char* why;
  std::vector<Move> moves;  // from the start: the device opening
};

// START begins a take at once, even before the device delivers (B), and opens the device first
// when released (OB). While armed, the take's commands and ARM do nothing, and an Idle releases
// like RELEASE (CR). While recording, PAUSE, RESUME, STOP, CANCEL and QUIT go to the take (P). A
// second START or a Delivering is ignored, and a RELEASE waits for the take's end, where it gives
// CR in place of A unless an ARM came in between.
TEST(SessionState, EachCommandAndEventDoesWhatTheSessionPromises) {
  // A take's end or failure gives A and Armed. It gives CR and Released when a release is pending,
  // or when a take that opened the device itself fails. It gives Arming with no step while the
  // device is lost, until Delivering writes A. After a QUIT it gives Ended; QUIT ends an armed or
  // released session at once, and later START or ARM does nothing. A loss while armed drops to
  // Arming silently, and opening the device anew clears the loss.
  const Script scripts[] = {
      {"armed once the device delivers, once",
       {{In::Delivering, "A", Ph::Armed}, {In::Delivering, "", Ph::Armed}}},
      {"a warm take, then armed again",
       {{In::Delivering, "A", Ph::Armed},
        {In::Start, "B", Ph::Recording},
        {In::Start, "", Ph::Recording},
        {In::Pause, "P", Ph::Recording},
        {In::Resume, "P", Ph::Recording},
        {In::Cancel, "P", Ph::Recording},
        {In::TakeEnded, "A", Ph::Armed}}},
      {"the take's commands are ignored while armed",
       {{In::Delivering, "A", Ph::Armed},
        {In::Stop, "", Ph::Armed},
        {In::Cancel, "", Ph::Armed},
        {In::Pause, "", Ph::Armed},
        {In::Resume, "", Ph::Armed},
        {In::TakeEnded, "", Ph::Armed},
        {In::Arm, "", Ph::Armed}}},
      {"release and arm",
       {{In::Delivering, "A", Ph::Armed},
        {In::Release, "CR", Ph::Released},
        {In::Release, "", Ph::Released},
        {In::Idle, "", Ph::Released},
        {In::Stop, "", Ph::Released},
        {In::Arm, "O", Ph::Arming},
        {In::Delivering, "A", Ph::Armed}}},
      {"released after a while armed",
       {{In::Delivering, "A", Ph::Armed}, {In::Idle, "CR", Ph::Released}}},
      {"a release during a take comes after its end, in place of ARMED",
       {{In::Delivering, "A", Ph::Armed},
        {In::Start, "B", Ph::Recording},
        {In::Release, "", Ph::Recording},
        {In::Idle, "", Ph::Recording},
        {In::Stop, "P", Ph::Recording},
        {In::TakeEnded, "CR", Ph::Released},
        {In::Start, "OB", Ph::Recording},
        {In::TakeEnded, "A", Ph::Armed}}},
      {"an ARM during the take takes the release back",
       {{In::Delivering, "A", Ph::Armed},
        {In::Start, "B", Ph::Recording},
        {In::Release, "", Ph::Recording},
        {In::Arm, "", Ph::Recording},
        {In::TakeEnded, "A", Ph::Armed}}},
      {"a take that cannot start leaves the session armed",
       {{In::Delivering, "A", Ph::Armed},
        {In::Start, "B", Ph::Recording},
        {In::TakeFailed, "A", Ph::Armed},
        {In::Start, "B", Ph::Recording}}},
      {"a cold take that cannot start leaves it released",
       {{In::Delivering, "A", Ph::Armed},
        {In::Release, "CR", Ph::Released},
        {In::Start, "OB", Ph::Recording},
        {In::TakeFailed, "CR", Ph::Released}}},
      {"a cold take that ran leaves it armed",
       {{In::Release, "CR", Ph::Released},
        {In::Start, "OB", Ph::Recording},
        {In::TakeEnded, "A", Ph::Armed}}},
      {"a START before the device delivers begins the take",
       {{In::Start, "B", Ph::Recording}, {In::TakeEnded, "A", Ph::Armed}}},
      {"a loss while armed waits for the device again",
       {{In::Delivering, "A", Ph::Armed},
        {In::Lost, "", Ph::Arming},
        {In::Lost, "", Ph::Arming},
        {In::Delivering, "A", Ph::Armed}}},
      {"a loss during a take is the take's",
       {{In::Delivering, "A", Ph::Armed},
        {In::Start, "B", Ph::Recording},
        {In::Lost, "", Ph::Recording},
        {In::Delivering, "", Ph::Recording}}},
      {"a take that ends while the microphone is lost waits for it: ARMED when it delivers",
       {{In::Delivering, "A", Ph::Armed},
        {In::Start, "B", Ph::Recording},
        {In::Lost, "", Ph::Recording},
        {In::Stop, "P", Ph::Recording},
        {In::TakeEnded, "", Ph::Arming},
        {In::Lost, "", Ph::Arming},
        {In::Delivering, "A", Ph::Armed}}},
      {"a take into a lost microphone that got no audio waits for it as armed does",
       {{In::Delivering, "A", Ph::Armed},
        {In::Lost, "", Ph::Arming},
        {In::Start, "B", Ph::Recording},
        {In::TakeFailed, "", Ph::Arming},
        {In::Delivering, "A", Ph::Armed}}},
      {"a microphone back before the take's end: ARMED after it",
       {{In::Delivering, "A", Ph::Armed},
        {In::Start, "B", Ph::Recording},
        {In::Lost, "", Ph::Recording},
        {In::Delivering, "", Ph::Recording},
        {In::TakeEnded, "A", Ph::Armed}}},
      {"a device opened anew after a loss is not lost",
       {{In::Delivering, "A", Ph::Armed},
        {In::Lost, "", Ph::Arming},
        {In::Release, "CR", Ph::Released},
        {In::Start, "OB", Ph::Recording},
        {In::TakeEnded, "A", Ph::Armed},
        {In::Lost, "", Ph::Arming},
        {In::Release, "CR", Ph::Released},
        {In::Arm, "O", Ph::Arming},
        {In::Start, "B", Ph::Recording},
        {In::TakeEnded, "A", Ph::Armed}}},
      {"QUIT while armed ends the session",
       {{In::Delivering, "A", Ph::Armed}, {In::Quit, "", Ph::Ended}, {In::Start, "", Ph::Ended}}},
      {"QUIT while released ends it too",
       {{In::Release, "CR", Ph::Released}, {In::Quit, "", Ph::Ended}}},
      {"QUIT during a take stops it, and the session ends after it",
       {{In::Delivering, "A", Ph::Armed},
        {In::Start, "B", Ph::Recording},
        {In::Quit, "P", Ph::Recording},
        {In::Release, "", Ph::Recording},
        {In::TakeEnded, "", Ph::Ended},
        {In::Arm, "", Ph::Ended}}},
      {"QUIT before a take could start ends the session without ARMED",
       {{In::Delivering, "A", Ph::Armed},
        {In::Start, "B", Ph::Recording},
        {In::Quit, "P", Ph::Recording},
        {In::TakeFailed, "", Ph::Ended}}},
  };
  // Each script gets its own fresh state, so no phase carries into the next script.
  for (const Script& script : scripts) {
    SessionState state = StartSessionState();
    ASSERT_EQ(state.phase, Ph::Arming) << script.why;
    for (size_t i = 0; i < script.moves.size(); ++i) {
      const Move& move = script.moves[i];
      EXPECT_EQ(Letters(AdvanceSession(state, move.input)), move.step)
          << script.why << ", move " << i;
      EXPECT_EQ(state.phase, move.phase) << script.why << ", move " << i;
    }
  }
}

}  // namespace
