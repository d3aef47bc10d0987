#pragma once

#include <cstdint>
#include <string>

#include "capture/take_account.h"

// --speech-events: the detector's starts and ends as SPEECH lines, at each tick.
struct SpeechLines {
  bool on = false;
  uint64_t read = 0;       // the next event's number
  bool inStretch = false;  // a start was sent and its end was not
};

// The SPEECH line, its line feed included: SPEECH {"start": 1.020} or SPEECH {"end": 2.340}.
std::string FormatSpeechLine(const SpeechEvent& event);

void BeginSpeechLines(SpeechLines& lines, bool on);

// Sends the events published since the last call.
void SendSpeechLines(SpeechLines& lines, const TakeProgress& progress);

// The take's last events, once its file is complete: a stretch still going on ends at the
// speech end of TAKE, `lastEnd`.
void EndSpeechLines(SpeechLines& lines, const TakeProgress& progress, int64_t lastEnd);
