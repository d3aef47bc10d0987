#pragma once

// What a recorder started with --session does with each command and event: pure logic, no
// platform call. The driver feeds it and carries out the step it returns.

enum class SessionPhase {
  Released,   // no device open
  Arming,     // the device is open and has not delivered yet (or stopped delivering)
  Armed,      // the device delivers into the ring; no file
  Recording,  // a take is in progress
  Ended,      // the session is over
};

enum class SessionInput {
  Start,       // START PATH
  Stop,        // STOP
  Cancel,      // CANCEL
  Pause,       // PAUSE
  Resume,      // RESUME
  Release,     // RELEASE
  Arm,         // ARM
  Quit,        // QUIT, the end of input, a signal, a logoff
  Delivering,  // the device delivers (again), during a take too
  Lost,        // the device stopped delivering, during a take too
  Idle,        // --release-after ran out while armed
  TakeEnded,   // the take wrote its final line
  TakeFailed,  // the take could not start; its WARNING is out
};

struct SessionState {
  SessionPhase phase;
  bool coldTake;          // the take began with the device released
  bool releaseAfterTake;  // RELEASE came during the take
  bool quitAfterTake;     // the session ends with the take
  bool deviceLost;        // the device stopped delivering and has not delivered since
};

// What the driver does for one input, in this order.
struct SessionStep {
  bool openDevice;     // open the device (ARM, a cold START)
  bool beginTake;      // open the take's file and start it
  bool passToTake;     // hand the command to the take in progress (a QUIT as STOP)
  bool closeDevice;    // release the device
  bool writeArmed;     // "ARMED"
  bool writeReleased;  // "RELEASED"
};

// The state of a session whose device is being opened at the start.
SessionState StartSessionState();

// A single run's: its one take is in progress from the start, and the session ends with it.
SessionState SingleRunState();

// Applies one input; returns what to do. Inputs that do not apply to the phase change
// nothing and return an empty step.
SessionStep AdvanceSession(SessionState& state, SessionInput input);
