/*
 * Turns the detector's published starts and ends into SPEECH lines. BeginSpeechLines sets the
 * reading position and whether lines go out at all. SendSpeechLines reads the new events in
 * batches and hands each to Send. Send posts an event only when it alternates with the last one
 * sent, so the lines pair a start with an end. EndSpeechLines sends the rest, closes an open
 * stretch at `lastEnd`, and turns the lines off.
 */
#include "recorder/speech_events.h"

#include "recorder/json_text.h"
#include "recorder/output_writer.h"

std::string FormatSpeechLine(const SpeechEvent& event) {
  JsonObjectText object;
  // `at` is a frame count; dividing by kTakeRate gives seconds since the take's start.
  AddJsonSeconds(object, event.end ? "end" : "start", static_cast<double>(event.at) / kTakeRate);
  return "SPEECH " + JsonObjectDone(object) + "\n";
}

void BeginSpeechLines(SpeechLines& lines, bool on) {
  lines.on = on;
  lines.read = 0;
  lines.inStretch = false;
}

static void Send(SpeechLines& lines, const SpeechEvent& event) {
  // A start that arrives while a stretch is open is dropped the same way.
  if (event.end != lines.inStretch) {
    return;  // an end without its start: its start was passed over with a lost slot
  }
  lines.inStretch = !event.end;
  PostOutputLine(FormatSpeechLine(event), false);
}

void SendSpeechLines(SpeechLines& lines, const TakeProgress& progress) {
  if (!lines.on) {
    return;
  }
  SpeechEvent events[16];
  for (;;) {
    const size_t count = ReadSpeechEvents(progress, lines.read, events, 16);
    for (size_t i = 0; i < count; ++i) {
      Send(lines, events[i]);
    }
    // A full batch of 16 may leave more events waiting, so it reads again. A shorter batch means
    // it has caught up.
    if (count < 16) {
      return;
    }
  }
}

void EndSpeechLines(SpeechLines& lines, const TakeProgress& progress, int64_t lastEnd) {
  SendSpeechLines(lines, progress);
  // A negative `lastEnd` means no speech end is known, so the open stretch gets no end line.
  if (lines.on && lines.inStretch && lastEnd >= 0) {
    Send(lines, SpeechEvent{lastEnd, true});
  }
  lines.on = false;
}
