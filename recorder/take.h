#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "capture/live_header.h"
#include "recorder/audio_stream.h"
#include "recorder/auto_stop.h"
#include "recorder/output_path.h"
#include "recorder/pause_control.h"
#include "recorder/ring_drop_notice.h"
#include "recorder/scoped_audio.h"
#include "recorder/session.h"
#include "recorder/session_commands.h"
#include "recorder/speech_events.h"
#include "recorder/stop_request.h"
#include "recorder/take_writer.h"

// What the main loop keeps of the take: the pauses, the limits and how the take ended.
struct TakeWatch {
  AutoStopLimits limits;
  PauseControl pause;
  bool silenceReported = false;
  AutoStop autoStop = AutoStop::None;  // None unless the take ended by itself
};

// A take: from its START (a single run: the launch) to its final line. The file, the
// encoder, the account, the watch and the overlay's showing are its own.
struct Take {
  OutputPath path;
  LiveHeaderFiles files;  // before the encoder, which writes through it until it is closed
  ScopedEncoder encoder;
  TakeWatch watch;
  TakeControl control;         // what the commands ask of it
  uint64_t at = 0;             // the ring's next frame for the file
  uint64_t prerollFrames = 0;  // at the head of the file
  StopValue reason = StopValue::Cancel;
  std::shared_ptr<TakeWriter> writer;  // feeds the file from the ring, from `at` on
  double noAudioAt = 0.0;  // when the wait for its first audio gives up, the opening included
  AudioStream stream;      // --stream
  SpeechLines speech;      // --speech-events
  RingDropNotice drops;    // audio left out behind a writer that fell a ring behind
};

// How the wait for the first captured frames ended.
enum class FirstFrames { Arrived, Cancelled, NoAudio };

// The take's steps, in the order a take takes them (take.cpp).

// A failure of a take that has not started: a single run's ERROR line and exit code, or a
// session's WARNING, after which the session goes on (0).
int FailTake(const Session& session, const std::string& text, int code);
std::string WithResult(const char* text, int result);

// What ends the take, and when its wait for audio gives up.
void PrepareTake(Session& session, Take& take);

// Creates and opens the file. Returns 0, or the code of a run that ends.
int OpenTakeFile(Session& session, Take& take);

// The take's own state, and the ring's audio from the pre-roll's start on.
void BeginTake(Session& session, Take& take);

// READY once the first frames are in the file, then the ticks. Returns -1 when the take
// ran, else the code of a run that ends (7: no audio) or 0 for a session.
int RecordTake(Session& session, Take& take);

// Completes the file and writes the final line; `releaseDevice` for a run that ends.
void CloseTake(Session& session, Take& take, bool releaseDevice);

// The overlay as the options ask, shown or only its hidden listener.
void ShowTakeOverlay(const Session& session, bool shown);

// The take's ticks and waits (take_loop.cpp).

// The commands and stop requests during a take, in order, until the take has a reason to
// end.
void PumpSessionInputs(Session& session, Take& take);

// One look at the take's device; a session hears of a loss and a return.
void FollowTakeDevice(Session& session);

// Waits for the take's first frames, for up to 5 s.
FirstFrames WaitForFirstFrames(Session& session, Take& take);

// Ticks until a command, a stop request or a limit sets a reason; returns it.
StopValue RunMainLoop(Session& session, Take& take);
